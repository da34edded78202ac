/*
 * Runs a catalogue screen: the chosen tab, the typed search and the filter become one repository
 * request, and the pager fetches and holds the titles. Tab, search and filter changes store their
 * values in members first and then call refreshAllTabs, because the coroutine behind it copies
 * those members before it suspends. start() sets the preferences and repository pointers that the
 * getters and requests use, so it has to run before them. Beside the catalogue, the object keeps a
 * row of titles to continue, loads the search history and offers an update. The update prompt, and
 * rebuilding that row after a position change, are held back until the screen is current.
 */
#include "ui/screens/home/home_view_model.h"

#include "app.h"

#include "core/logging.h"
#include "data/playback_positions.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "state/app_view_model.h"
#include "ui/components/dialog_host.h"

#include <QVariantMap>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <typeinfo>

namespace zyn {

namespace {

// Counted from start(), whether or not the first page has arrived. _maybeShowUpdate opens no
// prompt before splashShown() is true, so this delay also holds back the update offer.
constexpr std::chrono::milliseconds kSplashDelay {1000};

// Flags from QML, fitted to the list they belong to: positions past the list are dropped and
// missing ones are unchecked, so the summary never counts a flag the request would not send.
QList<bool> flagsFrom(const QVariantList &values, qsizetype size)
{
    // The result has exactly size entries whatever QML sends: with size 3, a single true gives
    // true, false, false, and of five values the last two are ignored.
    QList<bool> flags(size, false);
    for (qsizetype i = 0; i < size && i < values.size(); ++i)
        flags[i] = values.at(i).toBool();
    return flags;
}

// The way back to QML for what flagsFrom read, in the same order, so position i still stands for
// the i-th name of the list.
QVariantList variantFlags(const QList<bool> &flags)
{
    QVariantList out;
    out.reserve(flags.size());
    for (bool f : flags)
        out.append(f);
    return out;
}

qsizetype countSet(const QList<bool> &flags)
{
    return std::count(flags.cbegin(), flags.cend(), true);
}

// C++ exceptions carry no stack trace; the exception's type is the closest thing to one.
QString describeType(const std::type_info &type)
{
    int status = 0;
    // With a null buffer __cxa_demangle allocates the name with malloc, hence std::free below
    // rather than delete. On failure it returns null, which std::free accepts, and the text falls
    // back to the mangled name. The QString holds its own copy by the time the buffer is freed.
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && name ? name : type.name());
    std::free(name);
    return QStringLiteral("  thrown as ") + text;
}

} // namespace

// The flag lists are sized from the name lists, so flag i belongs to name i from the start. No
// preferences are set yet: getters such as minRating() can be called only after start().
HomeViewModel::HomeViewModel(QObject *parent)
    : ScreenViewModel(parent)
    , m_tabs(allCategories())
    , m_pager(this)
    , m_checkedCountries(countryNames().size(), false)
    , m_checkedGenres(genreNames().size(), false)
{ }

// Takes its collaborators directly instead of from a ZynApp, and has the first requests under way
// before it returns. Use either this or attach(), not both, as a second start() would connect each
// signal twice. m_packageManaged keeps its initial value here, because attach() is what reads it
// from the application.
HomeViewModel::HomeViewModel(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository,
    int versionCode, DialogHost *dialogs, QObject *parent)
    : HomeViewModel(parent)
{
    start(appViewModel, preferences, repository, versionCode, dialogs);
}

bool HomeViewModel::attach(ZynApp &app)
{
    // Without either of these nothing is started and the caller gets false. The app view model and
    // the dialog host are not required: the code that uses them tests them for null.
    if (!app.repository() || !app.preferences()) {
        qCWarning(lcHome).noquote() << "HomeViewModel: the application has no repository";
        return false;
    }
    start(app.appViewModel(), app.preferences(), app.repository(), app.versionCode(), app.dialogs());
    m_packageManaged = app.packageManaged();
    return true;
}

// Expects non-null preferences, which it reads without a test, and runs once per object. The
// pointers come first because the connections, the settings snapshot and the two requests at the
// end depend on them.
void HomeViewModel::start(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository,
    int versionCode, DialogHost *dialogs)
{
    m_appViewModel = appViewModel;
    m_preferences = preferences;
    m_repository = repository;
    m_versionCode = versionCode;
    m_dialogs = dialogs;
    connect(&m_pager, &TitlePager::loadingChanged, this, &HomeViewModel::changed);
    // The update prompt waits for the screen to be on show.
    connect(this, &ScreenViewModel::currentChanged, this, &HomeViewModel::_maybeShowUpdate);
    connect(m_pager.titles(), &TitleListModel::countChanged, this, &HomeViewModel::changed);
    // The baseline showAgain() compares with. It is taken before the first request, so coming back
    // to the screen reloads only if a setting has changed since.
    m_catalogueSettings = storedCatalogueSettings();
    // The adult tab follows the account and the preference while the screen is up.
    m_showAdult = m_appViewModel && m_appViewModel->premium() && !m_preferences->hideNSFW();
    connect(m_preferences, &Preferences::changed, this, &HomeViewModel::_followAdultTab);
    if (m_appViewModel) {
        // Both calls depend on the app view model: premium() decides whether the adult tab is
        // shown, and splashShown() is one of the conditions for the update prompt.
        connect(m_appViewModel, &AppViewModel::changed, this, [this] {
            _followAdultTab();
            _maybeShowUpdate();
        });
    }
    // A stored sign-in that no credential key opens any more is told once; the user signs in again.
    if (m_preferences->takeSignInAgainNotice() && m_dialogs)
        static_cast<void>(m_dialogs->showAppMessageDialog(
            QStringLiteral("Не удалось прочитать сохранённый вход. Войдите в аккаунт снова.")));
    m_positions = m_repository ? m_repository->positions() : nullptr;
    if (m_positions) {
        connect(m_positions, &PlaybackPositions::changed, this, &HomeViewModel::_followPositions);
        // The other half of _followPositions: however many changes were noted while the screen was
        // covered, they cost one rebuild when it is current again.
        connect(this, &ScreenViewModel::currentChanged, this, [this] {
            if (current() && m_continueRowStale)
                _rebuildContinueRow();
        });
        // The first build does not wait for a position change or for the screen to be current, so
        // stored entries appear right away.
        _rebuildContinueRow();
    }
    // Neither is awaited: a dropped task runs to its end and frees itself.
    static_cast<void>(refresh());
    static_cast<void>(_checkUpdate());
    m_splashTimer.setSingleShot(true);
    m_splashTimer.setInterval(kSplashDelay);
    // The app view model is captured through a QPointer because it may be destroyed before the
    // timer fires.
    connect(&m_splashTimer, &QTimer::timeout, this, [app = QPointer<AppViewModel>(m_appViewModel)] {
        if (app)
            app->setSplashShown(true);
    });
    m_splashTimer.start();
}

HomeViewModel::~HomeViewModel() = default;

// The position in this list is the index into m_checkedGenres, and the text itself goes into the
// request. Changing the order therefore changes what a flag means, and changing a spelling changes
// what is asked for. A name must not contain a comma, since _checkedToString joins the names with
// commas. The list is built on the first call and the reference stays valid afterwards.
const QStringList &HomeViewModel::genreNames()
{
    static const QStringList names = {
        QStringLiteral("Боевик"),
        QStringLiteral("Приключения"),
        QStringLiteral("Комедия"),
        QStringLiteral("Криминал"),
        QStringLiteral("Детектив"),
        QStringLiteral("Драма"),
        QStringLiteral("Семейный"),
        QStringLiteral("Фэнтези"),
        QStringLiteral("История"),
        QStringLiteral("Ужасы"),
        QStringLiteral("Мелодрама"),
        QStringLiteral("Фантастика"),
        QStringLiteral("Триллер"),
        QStringLiteral("Военный"),
        QStringLiteral("Вестерн"),
    };
    return names;
}

// Keeps the same rules as genreNames(), with m_checkedCountries as its flags. The flag lists take
// their length from here, so a new name needs no other count adjusted in this code.
const QStringList &HomeViewModel::countryNames()
{
    static const QStringList names = {
        QStringLiteral("США"),
        QStringLiteral("Албания"),
        QStringLiteral("Аргентина"),
        QStringLiteral("Австралия"),
        QStringLiteral("Австрия"),
        QStringLiteral("Бангладеш"),
        QStringLiteral("Бельгия"),
        QStringLiteral("Босния и Герцеговина"),
        QStringLiteral("Бразилия"),
        QStringLiteral("Болгария"),
        QStringLiteral("Камбоджа"),
        QStringLiteral("Канада"),
        QStringLiteral("Чили"),
        QStringLiteral("Китай"),
        QStringLiteral("Колумбия"),
        QStringLiteral("Хорватия"),
        QStringLiteral("Дания"),
        QStringLiteral("Доминикана"),
        QStringLiteral("Египет"),
        QStringLiteral("Эстония"),
        QStringLiteral("Финляндия"),
        QStringLiteral("Франция"),
        QStringLiteral("Грузия"),
        QStringLiteral("Германия"),
        QStringLiteral("Греция"),
        QStringLiteral("Гонконг"),
        QStringLiteral("Венгрия"),
        QStringLiteral("Исландия"),
        QStringLiteral("Индия"),
        QStringLiteral("Индонезия"),
        QStringLiteral("Ирландия"),
        QStringLiteral("Израиль"),
        QStringLiteral("Италия"),
        QStringLiteral("Япония"),
        QStringLiteral("Казахстан"),
        QStringLiteral("Косово"),
        QStringLiteral("Ливан"),
        QStringLiteral("Люксембург"),
        QStringLiteral("Малайзия"),
        QStringLiteral("Мальта"),
        QStringLiteral("Мексика"),
        QStringLiteral("Монако"),
        QStringLiteral("Монголия"),
        QStringLiteral("Марокко"),
        QStringLiteral("Нидерланды"),
        QStringLiteral("Новая Зеландия"),
        QStringLiteral("Норвегия"),
        QStringLiteral("Северная Македония"),
        QStringLiteral("Польша"),
        QStringLiteral("Португалия"),
        QStringLiteral("Катар"),
        QStringLiteral("Румыния"),
        QStringLiteral("Россия"),
        QStringLiteral("Сербия"),
        QStringLiteral("Словакия"),
        QStringLiteral("Словения"),
        QStringLiteral("ЮАР"),
        QStringLiteral("Корея Южная"),
        QStringLiteral("Испания"),
        QStringLiteral("Швеция"),
        QStringLiteral("Швейцария"),
        QStringLiteral("Тайвань"),
        QStringLiteral("Таиланд"),
        QStringLiteral("Тунис"),
        QStringLiteral("Турция"),
        QStringLiteral("ОАЭ"),
        QStringLiteral("Украина"),
        QStringLiteral("Великобритания"),
        QStringLiteral("Вьетнам"),
        QStringLiteral("Йемен"),
    };
    return names;
}

// Pairs names and flags by position: genre flags set at 0 and 2 give "Боевик,Комедия". With
// nothing checked the result is an empty string.
QString HomeViewModel::_checkedToString(const QStringList &names, const QList<bool> &flags)
{
    QStringList checked;
    for (qsizetype i = 0; i < names.size() && i < flags.size(); ++i)
        if (flags.at(i))
            checked.append(names.at(i));
    return checked.join(QLatin1Char(','));
}

// --- State ---

Category HomeViewModel::currentCategory() const
{
    // setCurrentTab stores any index unchecked, so the range is enforced here: -1 reads as the
    // first tab and an index past the end as the last. m_tabs must not be empty, as std::clamp
    // needs a lower bound no greater than the upper one.
    return m_tabs.at(std::clamp(m_currentTab, 0, int(m_tabs.size()) - 1));
}

// A text of spaces alone is not a search, though m_searchText keeps it as typed.
bool HomeViewModel::hasActiveSearch() const
{
    return !m_searchText.trimmed().isEmpty();
}

// Read from the preferences on first use and then kept, so the filter can differ from the stored
// value. A later change of the preference reaches it through showAgain() or clearFilter(), not by
// itself. hideTelesync(), hideFunDubbing() and hideNSFW() work the same way.
QString HomeViewModel::minRating() const
{
    if (!m_minRating)
        m_minRating = m_preferences->getMinRatingString();
    return *m_minRating;
}

bool HomeViewModel::hideTelesync() const
{
    if (!m_hideTelesync)
        m_hideTelesync = m_preferences->hideTelesync();
    return *m_hideTelesync;
}

bool HomeViewModel::hideFunDubbing() const
{
    if (!m_hideFunDubbing)
        m_hideFunDubbing = m_preferences->hideFunDubbing();
    return *m_hideFunDubbing;
}

// applyFilter() does not set this one; after the first read it changes only in showAgain() and
// clearFilter().
bool HomeViewModel::hideNSFW() const
{
    if (!m_hideNSFW)
        m_hideNSFW = m_preferences->hideNSFW();
    return *m_hideNSFW;
}

QStringList HomeViewModel::filterSummaryLines() const
{
    // The rating and the switches count only where they deviate from the stored preferences.
    QStringList lines;
    if (!m_minYear.isEmpty()) {
        lines.append(m_maxYear.isEmpty() ? QStringLiteral("по году (%1)").arg(m_minYear)
                                         : QStringLiteral("по году (%1 – %2)").arg(m_minYear, m_maxYear));
    }
    if (const qsizetype n = countSet(m_checkedCountries); n > 0)
        lines.append(QStringLiteral("по странам (%1 шт)").arg(n));
    if (const qsizetype n = countSet(m_checkedGenres); n > 0)
        lines.append(QStringLiteral("по жанрам (%1 шт)").arg(n));
    if (minRating() != m_preferences->getMinRatingString())
        lines.append(QStringLiteral("по рейтингу (%1)").arg(minRating()));
    if (hideTelesync() != m_preferences->hideTelesync())
        lines.append(QStringLiteral("не отображать TS"));
    if (hideFunDubbing() != m_preferences->hideFunDubbing())
        lines.append(QStringLiteral("оригинальная озвука"));
    return lines;
}

// Strictly newer: with version code 12 installed, an answer of 12 offers nothing and 13 does.
// False as well when there is no result.
bool HomeViewModel::updateIsNewer() const
{
    return m_updateResult && m_updateResult->version > m_versionCode;
}

// refresh() and loadNextPage() call this before they suspend, so one request carries one
// consistent set of values. The switches write their field only when they are on; otherwise it
// keeps the default of ContentFilters. A negative stored minimum year leaves excludeYear
// untouched, while 0 and above are sent as decimal text.
ContentFilters HomeViewModel::currentFilters() const
{
    ContentFilters f;
    f.search = m_searchText; // as typed: the service matches it itself
    f.year = m_minYear;
    f.toYear = m_maxYear;
    // The stored preference, read at each request so a change on the profile screen applies at once.
    if (const int stored = m_preferences->minYear(); stored >= 0)
        f.excludeYear = QString::number(stored);
    f.country = _checkedToString(countryNames(), m_checkedCountries);
    f.genre = _checkedToString(genreNames(), m_checkedGenres);
    f.excludeRating = minRating();
    if (hideTelesync())
        f.excludeQuality = QStringLiteral("TS");
    if (hideFunDubbing())
        f.originalAudio = true;
    if (hideNSFW())
        f.age = true;
    return f;
}

QVariant HomeViewModel::movieAt(int index) const
{
    return m_pager.titles()->get(index);
}

namespace {

// Shared by tabsValue() and visibleTabsValue(), so both lists reach QML with the same keys.
QVariantList tabsToVariant(const QList<Category> &tabs)
{
    QVariantList out;
    for (Category c : tabs) {
        const CategoryInfo info(c);
        out.append(QVariantMap {{QStringLiteral("name"), info.name()}, {QStringLiteral("title"), info.title()},
            {QStringLiteral("isAdult"), info.isAdult()}});
    }
    return out;
}

} // namespace

QVariantList HomeViewModel::tabsValue() const
{
    return tabsToVariant(m_tabs);
}

// Keeps the order of m_tabs but leaves no gap for a hidden tab, so a position here can differ from
// the index in m_tabs that m_currentTab holds.
QList<Category> HomeViewModel::visibleTabs() const
{
    QList<Category> out;
    for (Category c : m_tabs)
        if (m_showAdult || !CategoryInfo(c).isAdult())
            out.append(c);
    return out;
}

QVariantList HomeViewModel::visibleTabsValue() const
{
    return tabsToVariant(visibleTabs());
}

// Reads the preferences directly and not through minRating() and its siblings, which would return
// the filter's own values once they are set.
HomeViewModel::CatalogueSettings HomeViewModel::storedCatalogueSettings() const
{
    return {.minYear = m_preferences->minYear(),
        .minRating = m_preferences->getMinRatingString(),
        .hideTelesync = m_preferences->hideTelesync(),
        .hideFunDubbing = m_preferences->hideFunDubbing(),
        .hideNSFW = m_preferences->hideNSFW()};
}

// Only the settings that changed overwrite the filter. If the filter asks for rating 7 while 5 is
// stored, switching only hideTelesync elsewhere leaves the 7 in place. A changed minimum year has
// no copy to update, since currentFilters() reads it from the preferences each time, but it still
// causes the reload.
void HomeViewModel::showAgain()
{
    if (!m_preferences)
        return;
    const CatalogueSettings stored = storedCatalogueSettings();
    if (stored == m_catalogueSettings)
        return;
    // A setting changed on purpose is newer than what the filter had from it.
    if (stored.minRating != m_catalogueSettings.minRating)
        m_minRating = stored.minRating;
    if (stored.hideTelesync != m_catalogueSettings.hideTelesync)
        m_hideTelesync = stored.hideTelesync;
    if (stored.hideFunDubbing != m_catalogueSettings.hideFunDubbing)
        m_hideFunDubbing = stored.hideFunDubbing;
    if (stored.hideNSFW != m_catalogueSettings.hideNSFW)
        m_hideNSFW = stored.hideNSFW;
    // Becomes the new baseline, so the next return without a change does not reload.
    m_catalogueSettings = stored;
    refreshAllTabs();
}

// Runs at each change of the preferences or the app view model, whatever changed, so the early
// return keeps unrelated changes from signalling or reloading. m_showAdult is set before the
// signal because visibleTabs() reads it.
void HomeViewModel::_followAdultTab()
{
    const bool showAdult = m_appViewModel && m_appViewModel->premium() && !m_preferences->hideNSFW();
    if (showAdult == m_showAdult)
        return;
    m_showAdult = showAdult;
    Q_EMIT visibleTabsChanged();
    // A tab that is no longer shown is not left selected: its titles would stay on screen.
    if (!visibleTabs().contains(currentCategory()))
        setCurrentTab(0);
}

QVariantList HomeViewModel::checkedGenresValue() const
{
    return variantFlags(m_checkedGenres);
}
QVariantList HomeViewModel::checkedCountriesValue() const
{
    return variantFlags(m_checkedCountries);
}

// Without a result this is an invalid QVariant, which QML sees as undefined.
QVariant HomeViewModel::updateResultValue() const
{
    return m_updateResult ? QVariant::fromValue(*m_updateResult) : QVariant();
}

// --- Pages ---

QCoro::Task<> HomeViewModel::refresh(bool updateSearchHistory)
{
    // Only what this request searched for is recorded, whatever happens to the screen meanwhile.
    MainRepository *repository = m_repository;
    // Trimmed for the history only; the request itself sends the text as typed.
    const QString searched = m_searchText.trimmed();
    const Category category = currentCategory();
    const ContentFilters filters = currentFilters();
    // The view model may be destroyed while the request runs. After the co_await its members are
    // touched only if self is still set; the history step uses just the locals copied above.
    QPointer<HomeViewModel> self(this);
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    TitlePager::Fetch first = [repository, category, filters] { return repository->request(category, filters); };
    // What failed before is replaced by this list, shown or failed in its turn.
    setLoadStarted();
    // Takes the "nothing found" state down while the new list loads, and signals only if it was
    // up.
    if (m_nothingFound) {
        m_nothingFound = false;
        Q_EMIT changed();
    }
    // Only Shown and Failed change the screen's state. With any other outcome the load state and
    // m_nothingFound stay as they are.
    const TitlePager::Outcome outcome = co_await m_pager.reload(int(category), std::move(first));
    if (self && outcome == TitlePager::Outcome::Shown) {
        setLoadSucceeded();
        m_nothingFound = m_pager.titles()->count() == 0;
        Q_EMIT changed();
    } else if (self && outcome == TitlePager::Outcome::Failed) {
        // The retry starts over from refreshAllTabs(), so it uses the tab, search and filter of
        // that moment and not the values copied for this request.
        failed([this] { refreshAllTabs(); });
    }
    // A search replaced before it went out was never made.
    if (outcome == TitlePager::Outcome::NotSent || !updateSearchHistory || searched.isEmpty())
        co_return;
    // A search whose request failed is recorded too, since it was sent. An error in writing the
    // history is logged and goes no further, because the titles do not depend on it.
    try {
        repository->addSearchHistory(searched);
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << "HomeViewModel: search history not recorded: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> HomeViewModel::loadNextPage()
{
    MainRepository *repository = m_repository;
    const Category category = currentCategory();
    const ContentFilters filters = currentFilters();
    QPointer<HomeViewModel> self(this);
    // The pager supplies the address; the category and filters are the ones in force when the page
    // was asked for. The closure holds no pointer to this view model, so it does not depend on the
    // screen outliving the request.
    TitlePager::FetchNext next = [repository, category, filters](QString address) {
        return repository->requestNextPage(category, filters, address);
    };
    // Only a page that is sent replaces the failure on show.
    if (!m_pager.isLoading() && m_pager.nextPage() && !m_pager.nextPage()->isEmpty())
        setLoadStarted();
    const TitlePager::Outcome outcome = co_await m_pager.loadMore(std::move(next));
    if (self && outcome == TitlePager::Outcome::Shown)
        setLoadSucceeded();
    else if (self && outcome == TitlePager::Outcome::Failed)
        failed([this] { requestNextPage(); });
}

// Shared by the first page and the later ones; again repeats whichever request failed and is
// handed on with the failure.
void HomeViewModel::failed(std::function<void()> again)
{
    // Told once per run of failures: the tries that follow by themselves stay quiet. The failure
    // is in place before it is told, so the screen knows it shows already.
    const bool first = failuresInARow() == 0;
    setLoadFailed(QString::fromUtf8(kLoadFailedMessage), std::move(again));
    if (first)
        addMessage(QString::fromUtf8(kLoadFailedMessage));
}

void HomeViewModel::addMessage(const QString &text)
{
    // Stored before the signal, so a slot that reads the list already finds the new message in it.
    m_messages.append(text);
    Q_EMIT messageAdded(text);
}

// Despite the plural, only the current category is requested; another tab is loaded when it is
// selected.
void HomeViewModel::refreshAllTabs(bool updateSearchHistory)
{
    static_cast<void>(refresh(updateSearchHistory));
}

void HomeViewModel::requestNextPage()
{
    static_cast<void>(loadNextPage());
}

// The index counts in m_tabs and is fitted to its range by currentCategory(). Selecting the tab
// that is already current reloads it.
void HomeViewModel::setCurrentTab(int index)
{
    m_currentTab = index;
    refreshAllTabs();
}

// --- Search and filter ---

void HomeViewModel::applySearch(const QString &text)
{
    // A new search runs in the first tab whatever tab was open, and passes true so that refresh()
    // records the query. The filter stays in force.
    m_searchText = text;
    m_currentTab = 0;
    refreshAllTabs(true);
}

// Returns to the unfiltered-by-text list of the same tab; the tab and the filter are kept.
void HomeViewModel::clearSearch()
{
    m_searchText.clear();
    refreshAllTabs();
}

// Mind the argument order: the maximum year comes before the rating and the minimum year last. All
// three are strings, so swapped arguments still compile.
void HomeViewModel::applyFilter(const QVariantList &countries, const QVariantList &genres, bool hideFunDubbing,
    bool hideTelesync, const QString &maxYear, const QString &minRating, const QString &minYear)
{
    m_checkedCountries = flagsFrom(countries, countryNames().size());
    m_checkedGenres = flagsFrom(genres, genreNames().size());
    m_hideFunDubbing = hideFunDubbing;
    m_hideTelesync = hideTelesync;
    m_maxYear = maxYear;
    m_minRating = minRating;
    m_minYear = minYear;
    refreshAllTabs();
}

// The rating and switches go back to the stored preferences rather than to fixed defaults, which
// leaves filterSummaryLines() empty. The search text and the tab are kept.
void HomeViewModel::clearFilter()
{
    m_minYear.clear();
    m_maxYear.clear();
    m_checkedCountries = QList<bool>(countryNames().size(), false);
    m_checkedGenres = QList<bool>(genreNames().size(), false);
    m_minRating = m_preferences->getMinRatingString();
    m_hideTelesync = m_preferences->hideTelesync();
    m_hideFunDubbing = m_preferences->hideFunDubbing();
    m_hideNSFW = m_preferences->hideNSFW();
    refreshAllTabs();
}

// --- Search history ---

void HomeViewModel::loadSearchHistory()
{
    // Only the first list counts; a newer call replaces a stream that has not answered yet.
    m_historyStream = m_repository->getSearchHistory();
    // The raw pointer serves as the stream's identity. Each handler acts only while
    // m_historyStream still holds this stream, so a signal from a replaced stream, or a second one
    // after the release, is ignored.
    DbStream<HistoryDto> *stream = m_historyStream.get();
    connect(stream, &DbStreamBase::updated, this, [this, stream] {
        if (m_historyStream.get() != stream)
            return;
        QStringList queries;
        for (const HistoryDto &entry : stream->value())
            queries.append(entry.query);
        // Not deleted inside its own signal.
        m_historyStream.release()->deleteLater();
        // Sent after the stream is released, so a slot that calls loadSearchHistory() again starts
        // from an empty m_historyStream.
        Q_EMIT searchHistoryLoaded(queries);
    });
    connect(stream, &DbStreamBase::error, this, [this, stream](const QString &message) {
        if (m_historyStream.get() != stream)
            return;
        qCWarning(lcHome).noquote() << "HomeViewModel: search history not read: " + message;
        m_historyStream.release()->deleteLater();
        addMessage(QString::fromUtf8(kLoadFailedMessage));
        // A failed read still answers, with an empty list, so whoever waits for the signal is not
        // left waiting.
        Q_EMIT searchHistoryLoaded({});
    });
}

void HomeViewModel::clearSearchHistory()
{
    try {
        m_repository->clearSearchHistory();
    } catch (const std::exception &e) {
        // A failure is only logged; the user gets no message about it.
        qCWarning(lcHome).noquote() << "HomeViewModel: search history not cleared: " + QString::fromUtf8(e.what());
    }
}

// --- Update offer ---

QCoro::Task<> HomeViewModel::_checkUpdate()
{
    QPointer<HomeViewModel> self(this);
    MainRepository *repository = m_repository;
    try {
        const std::optional<UpdateCheckResult> result = co_await repository->checkUpdate();
        if (!self)
            co_return;
        // Stored even when empty, which withdraws an earlier result.
        m_updateResult = result;
        if (!result) {
            qCInfo(lcHome).noquote() << "HomeViewModel: checkUpdate returned null (pcversion/ failed or empty)";
        } else {
            const bool newer = result->version > m_versionCode;
            qCInfo(lcHome).noquote() << QStringLiteral(
                "HomeViewModel: update check OK server=%1 local=%2 newer=%3 url=%4")
                                            .arg(QString::number(result->version), QString::number(m_versionCode),
                                                newer ? QStringLiteral("true") : QStringLiteral("false"), result->url);
        }
        Q_EMIT changed();
        // The answer may come after the splash has ended and the screen is current, when no other
        // signal would bring up the prompt.
        _maybeShowUpdate();
    } catch (const std::exception &e) {
        // typeid of a reference to a polymorphic class gives the type actually thrown, so the log
        // names the derived class although the handler catches std::exception. Nothing here
        // touches a member, so self needs no test.
        qCWarning(lcHome).noquote() << "HomeViewModel: checkUpdate threw " + QString::fromUtf8(e.what()) + "\n"
                + describeType(typeid(e));
    }
}

// Clears the result but not m_updateOffered, so a dismissed offer does not open the prompt again.
void HomeViewModel::dismissUpdate()
{
    m_updateResult.reset();
    Q_EMIT changed();
}

// An offer that comes in while another screen is on show waits for the user to come back: a
// prompt of this screen would otherwise cover the screen the user is working in.
void HomeViewModel::_maybeShowUpdate()
{
    // The conditions can come true in any order, so this is called from each event that may
    // complete them, and the last one opens the prompt. updateIsNewer() also guarantees that
    // m_updateResult holds a value when _showUpdate() dereferences it.
    if (m_disposed || !m_dialogs || !m_appViewModel || !m_appViewModel->splashShown() || m_updateOffered || !current()
        || !updateIsNewer())
        return;
    static_cast<void>(_showUpdate());
}

QCoro::Task<> HomeViewModel::_showUpdate()
{
    // Set before the dialog is awaited: signals that arrive while it is open call
    // _maybeShowUpdate() again and would otherwise open a second one.
    m_updateOffered = true;
    // A copy, because dismissUpdate() may reset m_updateResult while the dialog is open and the
    // address is needed after it.
    const UpdateCheckResult offer = *m_updateResult;
    QPointer<HomeViewModel> self(this);
    DialogHost *dialogs = m_dialogs;
    // An empty changelog shows as none.
    const std::optional<QString> changelog
        = offer.changelog.isEmpty() ? std::nullopt : std::optional<QString>(offer.changelog);
    // "Пропустить" counts as a refusal here; the prompt goes with the screen.
    std::function<void()> onSkip = [] {};
    const std::optional<bool> answer = co_await dialogs->showUpdateDialog(
        changelog, std::move(onSkip), this, {.version = offer.version, .packageManaged = m_packageManaged});
    if (!self || m_disposed)
        co_return;
    // Only an explicit yes installs; an empty answer and false both count as a refusal. Either way
    // the offer is dismissed below.
    if (answer == true)
        Q_EMIT installRequested(offer.url);
    dismissUpdate();
}

QVariantMap HomeViewModel::continueCard(const ContinueEntry &entry)
{
    const PlaybackKey &key = entry.key;
    // Both parts are needed for a label. Season 2, episode 5 with resumeMs 0 gives the note "С2 ·
    // Э5 · с начала"; an entry lacking either part shows only where it starts.
    const bool episode = !key.season.isEmpty() && !key.episode.isEmpty();
    const QString partLabel = episode ? QStringLiteral("С%1 · Э%2").arg(key.season, key.episode) : QString();
    // Where it starts: a next episode from its beginning.
    const QString from
        = entry.resumeMs > 0 ? QStringLiteral("с ") + playback::clockText(entry.resumeMs) : QStringLiteral("с начала");
    // A null rating or year becomes an invalid QVariant, so QML can tell a missing value from an
    // empty text. The nested part map carries the identifying key together with the resume
    // position.
    return {
        {QStringLiteral("movieId"), key.movieId},
        {QStringLiteral("title"), entry.movie.title.isEmpty() ? QStringLiteral("Без названия") : entry.movie.title},
        {QStringLiteral("poster"), entry.movie.poster},
        {QStringLiteral("rating"), entry.movie.rating.isNull() ? QVariant() : QVariant(entry.movie.rating)},
        {QStringLiteral("genres"), entry.movie.genres},
        {QStringLiteral("year"), entry.movie.year.isNull() ? QVariant() : QVariant(entry.movie.year)},
        {QStringLiteral("url"), entry.url},
        {QStringLiteral("part"),
            QVariantMap {
                {QStringLiteral("movieId"), key.movieId},
                {QStringLiteral("season"), key.season},
                {QStringLiteral("episode"), key.episode},
                {QStringLiteral("voice"), key.voice},
                {QStringLiteral("resumeMs"), entry.resumeMs},
            }},
        {QStringLiteral("progress"), entry.progress},
        {QStringLiteral("partLabel"), partLabel},
        {QStringLiteral("note"), partLabel.isEmpty() ? from : partLabel + QStringLiteral(" · ") + from},
    };
}

// The card is not taken out here: the row is only ever built from m_positions, and
// _followPositions() reacts when that reports a change.
void HomeViewModel::removeFromContinueRow(const QString &movieId)
{
    if (m_positions && !movieId.isEmpty())
        m_positions->removeFromRow(movieId);
}

void HomeViewModel::_followPositions()
{
    // A player on top records every few seconds: the row under it is built once it shows again.
    if (current())
        _rebuildContinueRow();
    else
        m_continueRowStale = true;
}

void HomeViewModel::_rebuildContinueRow()
{
    m_continueRowStale = false;
    QVariantList row;
    // After dispose(), or without positions, the row comes out empty.
    if (m_positions && !m_disposed) {
        const QList<ContinueEntry> entries = m_positions->continueRow();
        row.reserve(entries.size());
        for (const ContinueEntry &entry : entries)
            row.append(continueCard(entry));
    }
    // The same cards keep their delegates (and the keyboard focus on one of them).
    if (row == m_continueRow)
        return;
    // The cards contain resumeMs and progress, so a moved position in one of them makes the lists
    // differ and replaces the whole row.
    m_continueRow = std::move(row);
    Q_EMIT continueRowChanged();
}

// m_disposed stays set: no update prompt opens afterwards, and the answer to one already open is
// dropped. Stopping the splash timer means that a screen disposed within its first second does not
// report the splash as shown.
void HomeViewModel::dispose()
{
    m_disposed = true;
    stopLoadRetries();
    m_pager.stop();
    m_splashTimer.stop();
}

} // namespace zyn
