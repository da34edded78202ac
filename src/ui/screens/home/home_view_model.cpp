#include "ui/screens/home/home_view_model.h"

#include "core/logging.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "state/app_view_model.h"

#include <QVariantMap>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace zyn {

namespace {

constexpr std::chrono::milliseconds kSplashDelay {1000};

// Flags from QML, fitted to the list they belong to: positions past the list are dropped and
// missing ones are unchecked, so the summary never counts a flag the request would not send.
QList<bool> flagsFrom(const QVariantList &values, qsizetype size)
{
    QList<bool> flags(size, false);
    for (qsizetype i = 0; i < size && i < values.size(); ++i)
        flags[i] = values.at(i).toBool();
    return flags;
}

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
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && name ? name : type.name());
    std::free(name);
    return QStringLiteral("  thrown as ") + text;
}

} // namespace

HomeViewModel::HomeViewModel(
    AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository, int versionCode, QObject *parent)
    : QObject(parent)
    , m_appViewModel(appViewModel)
    , m_preferences(preferences)
    , m_repository(repository)
    , m_versionCode(versionCode)
    , m_tabs(allCategories())
    , m_checkedCountries(countryNames().size(), false)
    , m_checkedGenres(genreNames().size(), false)
{
    m_moviesSubscription = connect(m_repository, &MainRepository::moviesStream, this, &HomeViewModel::_onMovies);
    // Neither is awaited: a dropped task runs to its end and frees itself.
    static_cast<void>(refresh());
    static_cast<void>(_checkUpdate());
    m_splashTimer.setSingleShot(true);
    m_splashTimer.setInterval(kSplashDelay);
    connect(&m_splashTimer, &QTimer::timeout, this, [app = QPointer<AppViewModel>(m_appViewModel)] {
        if (app)
            app->setSplashShown(true);
    });
    m_splashTimer.start();
}

HomeViewModel::~HomeViewModel() = default;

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
    return m_tabs.at(std::clamp(m_currentTab, 0, int(m_tabs.size()) - 1));
}

bool HomeViewModel::hasActiveSearch() const
{
    return !m_searchText.trimmed().isEmpty();
}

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

bool HomeViewModel::updateIsNewer() const
{
    return m_updateResult && m_updateResult->version > m_versionCode;
}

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
    if (index < 0 || index >= m_movies.size())
        return {};
    return QVariant::fromValue(m_movies.at(index));
}

QVariantMap HomeViewModel::cardAt(int index) const
{
    if (index < 0 || index >= m_movies.size())
        return {};
    const MovieDto &m = m_movies.at(index);
    QVariantMap card;
    const auto put = [&card](const char *key, const QString &value) {
        if (!value.isNull())
            card.insert(QLatin1String(key), value);
    };
    put("title", m.title);
    put("genres", m.genres);
    put("year", m.year);
    put("poster", m.poster);
    put("rating", m.rating);
    put("collapseQuality", m.collapseQuality);
    put("season", m.season);
    put("series", m.series);
    return card;
}

QVariantList HomeViewModel::tabsValue() const
{
    QVariantList out;
    for (Category c : m_tabs) {
        const CategoryInfo info(c);
        out.append(QVariantMap {{QStringLiteral("name"), info.name()}, {QStringLiteral("title"), info.title()},
            {QStringLiteral("isAdult"), info.isAdult()}});
    }
    return out;
}

QVariantList HomeViewModel::checkedGenresValue() const
{
    return variantFlags(m_checkedGenres);
}
QVariantList HomeViewModel::checkedCountriesValue() const
{
    return variantFlags(m_checkedCountries);
}

QVariant HomeViewModel::updateResultValue() const
{
    return m_updateResult ? QVariant::fromValue(*m_updateResult) : QVariant();
}

// --- Pages ---

QCoro::Task<> HomeViewModel::refresh(bool updateSearchHistory)
{
    m_movies.clear();
    m_isLoading = true;
    Q_EMIT changed();
    m_pendingRefresh.reset();
    if (m_repository->isLoading(currentCategory())) {
        m_pendingRefresh = PendingRefresh {currentCategory(), updateSearchHistory};
        co_return;
    }
    // Only what this request searched for is recorded, whatever happens to the screen meanwhile.
    MainRepository *repository = m_repository;
    const QString searched = m_searchText.trimmed();
    QPointer<HomeViewModel> self(this);
    try {
        co_await repository->request(currentCategory(), currentFilters());
    } catch (const std::exception &e) {
        // The repository turns service failures into an empty page; anything else ends up here.
        qCWarning(lcHome).noquote() << "HomeViewModel: page request failed: " + QString::fromUtf8(e.what());
        if (self) {
            m_isLoading = false;
            addMessage(QString::fromUtf8(kLoadFailedMessage));
            Q_EMIT changed();
        }
    }
    if (!updateSearchHistory || searched.isEmpty())
        co_return;
    try {
        repository->addSearchHistory(searched);
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << "HomeViewModel: search history not recorded: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> HomeViewModel::loadNextPage()
{
    if (m_isLoading)
        co_return;
    m_isLoading = true;
    Q_EMIT changed();
    // Without a further page the repository sends nothing and the flag stays set until the next
    // refresh, so the grid stops asking.
    QPointer<HomeViewModel> self(this);
    try {
        co_await m_repository->requestNextPage(currentCategory(), currentFilters());
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << "HomeViewModel: next page request failed: " + QString::fromUtf8(e.what());
        if (self) {
            m_isLoading = false;
            addMessage(QString::fromUtf8(kLoadFailedMessage));
            Q_EMIT changed();
        }
    }
}

void HomeViewModel::_onMovies(const MoviesEvent &event)
{
    if (m_pendingRefresh && m_pendingRefresh->category == event.category) {
        // A page of the query the user has replaced: the waiting request goes out instead.
        const bool updateSearchHistory = m_pendingRefresh->updateSearchHistory;
        m_pendingRefresh.reset();
        static_cast<void>(refresh(updateSearchHistory));
        return;
    }
    m_isLoading = false;
    if (!event.items)
        addMessage(QString::fromUtf8(kLoadFailedMessage));
    else if (event.category == currentCategory())
        m_movies.append(*event.items);
    // Pages of a tab the user has left are dropped.
    Q_EMIT changed();
}

void HomeViewModel::addMessage(const QString &text)
{
    m_messages.append(text);
    Q_EMIT messageAdded(text);
}

void HomeViewModel::refreshAllTabs(bool updateSearchHistory)
{
    static_cast<void>(refresh(updateSearchHistory));
}

void HomeViewModel::requestNextPage()
{
    static_cast<void>(loadNextPage());
}

void HomeViewModel::setCurrentTab(int index)
{
    if (index == m_currentTab)
        return;
    m_currentTab = index;
    refreshAllTabs();
}

// --- Search and filter ---

void HomeViewModel::applySearch(const QString &text)
{
    m_searchText = text;
    m_currentTab = 0;
    refreshAllTabs(true);
}

void HomeViewModel::clearSearch()
{
    m_searchText.clear();
    refreshAllTabs();
}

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
    DbStream<HistoryDto> *stream = m_historyStream.get();
    connect(stream, &DbStreamBase::updated, this, [this, stream] {
        if (m_historyStream.get() != stream)
            return;
        QStringList queries;
        for (const HistoryDto &entry : stream->value())
            queries.append(entry.query);
        // Not deleted inside its own signal.
        m_historyStream.release()->deleteLater();
        Q_EMIT searchHistoryLoaded(queries);
    });
}

void HomeViewModel::clearSearchHistory()
{
    try {
        m_repository->clearSearchHistory();
    } catch (const std::exception &e) {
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
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << "HomeViewModel: checkUpdate threw " + QString::fromUtf8(e.what()) + "\n"
                + describeType(typeid(e));
    }
}

void HomeViewModel::dismissUpdate()
{
    m_updateResult.reset();
    Q_EMIT changed();
}

void HomeViewModel::dispose()
{
    disconnect(m_moviesSubscription);
    m_splashTimer.stop();
}

} // namespace zyn
