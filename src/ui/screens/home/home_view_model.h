#pragma once

#include "data/api/main_api.h"
#include "data/db/app_database.h"
#include "data/dto/account_records.h"
#include "data/dto/category.h"
#include "data/dto/movie_dto.h"
#include "ui/components/screen_view_model.h"
#include "ui/components/title_list_model.h"
#include "ui/components/title_pager.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zyn {

class AppViewModel;
class DialogHost;
class MainRepository;
class PlaybackPositions;
class Preferences;
struct ContinueEntry;

// The state behind the home screen: category tabs, the titles of the selected tab loaded so far
// (a list model, paged by its TitlePager), the search text, the catalogue filter, the search
// history and the update found at start. Turns its state and the stored preferences into the
// filters of every page request, decides which tabs show and when the update prompt comes. Every
// change notifies through changed(), except the tabs on show (visibleTabsChanged) and the titles
// (row by row, through the model).
class HomeViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList tabs READ tabsValue NOTIFY changed)
    Q_PROPERTY(QVariantList visibleTabs READ visibleTabsValue NOTIFY visibleTabsChanged)
    Q_PROPERTY(zyn::TitleListModel *titles READ titles CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(int movieCount READ movieCount NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(bool hasActiveSearch READ hasActiveSearch NOTIFY changed)
    Q_PROPERTY(QStringList filterSummaryLines READ filterSummaryLines NOTIFY changed)
    Q_PROPERTY(QString minYear READ minYear NOTIFY changed)
    Q_PROPERTY(QString maxYear READ maxYear NOTIFY changed)
    Q_PROPERTY(QString minRating READ minRating NOTIFY changed)
    Q_PROPERTY(bool hideTelesync READ hideTelesync NOTIFY changed)
    Q_PROPERTY(bool hideFunDubbing READ hideFunDubbing NOTIFY changed)
    Q_PROPERTY(bool hideNSFW READ hideNSFW NOTIFY changed)
    Q_PROPERTY(QVariantList checkedGenres READ checkedGenresValue NOTIFY changed)
    Q_PROPERTY(QVariantList checkedCountries READ checkedCountriesValue NOTIFY changed)
    Q_PROPERTY(QStringList genreNames READ genreNames CONSTANT)
    Q_PROPERTY(QStringList countryNames READ countryNames CONSTANT)
    Q_PROPERTY(QVariant updateResult READ updateResultValue NOTIFY changed)
    Q_PROPERTY(bool updateIsNewer READ updateIsNewer NOTIFY changed)
    Q_PROPERTY(QStringList messages READ messages NOTIFY changed)
    // The selected tab's first page came and holds no title (a search or filter that matches none).
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY changed)
    // The "continue watching" row over the first tab's titles: one map per title (continueCard),
    // newest first; empty when nothing is half watched. It follows the playback positions while
    // the screen is on show, and catches up when it comes back.
    Q_PROPERTY(QVariantList continueRow READ continueRow NOTIFY continueRowChanged)

public:
    // Loads the first page of the first tab, checks for an update and lets the splash go one
    // second later. `versionCode` is the build's own. The update prompt goes through `dialogs`;
    // without one it is never shown.
    HomeViewModel(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository, int versionCode,
        DialogHost *dialogs = nullptr, QObject *parent = nullptr);
    // Made by its screen in QML: it starts once it knows its application (see ScreenViewModel).
    explicit HomeViewModel(QObject *parent = nullptr);
    ~HomeViewModel() override;

    // The filter dialog's lists; the flags are positional, so the order is fixed.
    [[nodiscard]] static const QStringList &genreNames();
    [[nodiscard]] static const QStringList &countryNames();
    // The names whose flag at the same position is set, joined with ","; flags past the list are ignored.
    [[nodiscard]] static QString _checkedToString(const QStringList &names, const QList<bool> &flags);

    [[nodiscard]] const QList<Category> &tabs() const { return m_tabs; }
    // The tabs on show: the adult one only for a premium account that does not hide it ("hideNSFW"),
    // followed as either changes. It is the last tab, so the others keep their positions.
    [[nodiscard]] QList<Category> visibleTabs() const;
    [[nodiscard]] int currentTab() const { return m_currentTab; }
    [[nodiscard]] Category currentCategory() const;
    [[nodiscard]] TitleListModel *titles() { return m_pager.titles(); }
    [[nodiscard]] const QList<MovieDto> &movies() const { return m_pager.titles()->titles(); }
    [[nodiscard]] int movieCount() const { return m_pager.titles()->count(); }
    [[nodiscard]] bool isLoading() const { return m_pager.isLoading(); }
    [[nodiscard]] const TitlePager &pager() const { return m_pager; }
    [[nodiscard]] const QStringList &messages() const { return m_messages; }
    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    [[nodiscard]] bool hasActiveSearch() const;
    [[nodiscard]] QStringList filterSummaryLines() const;
    [[nodiscard]] const QString &minYear() const { return m_minYear; }
    [[nodiscard]] const QString &maxYear() const { return m_maxYear; }
    [[nodiscard]] const QList<bool> &checkedGenres() const { return m_checkedGenres; }
    [[nodiscard]] const QList<bool> &checkedCountries() const { return m_checkedCountries; }
    // The four preference-backed fields: taken from the preferences on first read.
    [[nodiscard]] QString minRating() const;
    [[nodiscard]] bool hideTelesync() const;
    [[nodiscard]] bool hideFunDubbing() const;
    [[nodiscard]] bool hideNSFW() const;
    [[nodiscard]] const std::optional<UpdateCheckResult> &updateResult() const { return m_updateResult; }
    [[nodiscard]] bool updateIsNewer() const;
    [[nodiscard]] int versionCode() const { return m_versionCode; }
    [[nodiscard]] bool nothingFound() const { return m_nothingFound; }
    [[nodiscard]] const QVariantList &continueRow() const { return m_continueRow; }
    // A card of the row: "movieId", "title", "poster", "rating", "genres", "year" of the stored
    // title; "url" to play and "part" to hand the player with it ("movieId", "season", "episode",
    // "voice", "resumeMs"); "progress" (0..1) for its bar; "partLabel" ("С2 · Э5" for an episode,
    // empty for a film) and "note", the card's line: the part and where it starts ("С2 · Э5 · с
    // 12:34", "с 1:02:03" for a film, "С2 · Э6 · с начала" for a next episode).
    [[nodiscard]] static QVariantMap continueCard(const ContinueEntry &entry);

    // The filters of a page request, built from the current state and preferences.
    [[nodiscard]] ContentFilters currentFilters() const;

    // The awaitable forms of the operations below (the invokables start them without waiting).
    QCoro::Task<> refresh(bool updateSearchHistory = false);
    QCoro::Task<> loadNextPage();
    QCoro::Task<> _checkUpdate();

    Q_INVOKABLE QVariant movieAt(int index) const;
    // Reloads the selected tab from its first page; with `updateSearchHistory`, records the trimmed
    // search text afterwards when there is one.
    Q_INVOKABLE void refreshAllTabs(bool updateSearchHistory = false);
    // The following page of the selected tab; ignored while a page is pending.
    Q_INVOKABLE void requestNextPage();
    // Another tab loads from its first page; the selected one again, too (the user's way to reload).
    Q_INVOKABLE void setCurrentTab(int index);
    // The screen is on show again (back from another screen): catalogue settings changed meanwhile
    // (the profile screen's) replace what they had put into the filter, and the tabs load again.
    Q_INVOKABLE void showAgain();
    Q_INVOKABLE void applySearch(const QString &text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void applyFilter(const QVariantList &countries, const QVariantList &genres, bool hideFunDubbing,
        bool hideTelesync, const QString &maxYear, const QString &minRating, const QString &minYear);
    Q_INVOKABLE void clearFilter();
    Q_INVOKABLE void dismissUpdate();
    // The screen is going: no page is taken, no splash ended and no update offered after this.
    Q_INVOKABLE void dispose();
    // Emits searchHistoryLoaded once with the recent searches, newest first. When they cannot be
    // read, a notice says so and the list is empty (the search itself still works).
    Q_INVOKABLE void loadSearchHistory();
    Q_INVOKABLE void clearSearchHistory();
    // The title goes from the "continue watching" row (its positions stay for its bars).
    Q_INVOKABLE void removeFromContinueRow(const QString &movieId);

Q_SIGNALS:
    void changed();
    // A failure the screen should show as a transient notice.
    void messageAdded(const QString &text);
    void searchHistoryLoaded(const QStringList &queries);
    void visibleTabsChanged();
    // The user chose to install the offered update from `address`.
    void installRequested(const QString &address);
    void continueRowChanged();

protected:
    bool attach(ZynApp &app) override;

private:
    void start(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository, int versionCode,
        DialogHost *dialogs);
    void addMessage(const QString &text);
    // A page did not come: shown in place, told once, and `again` asks for it anew.
    void failed(std::function<void()> again);
    void _followAdultTab();
    // The update prompt, once per screen: after the splash, while the offer is newer, never after
    // dispose().
    void _maybeShowUpdate();
    QCoro::Task<> _showUpdate();
    [[nodiscard]] QVariantList tabsValue() const;
    [[nodiscard]] QVariantList visibleTabsValue() const;
    [[nodiscard]] QVariantList checkedGenresValue() const;
    [[nodiscard]] QVariantList checkedCountriesValue() const;
    [[nodiscard]] QVariant updateResultValue() const;
    // Builds the row again from the positions, now while on show, else once back on show.
    void _followPositions();
    void _rebuildContinueRow();

    AppViewModel *m_appViewModel = nullptr;
    Preferences *m_preferences = nullptr;
    MainRepository *m_repository = nullptr;
    int m_versionCode = 0;
    QPointer<DialogHost> m_dialogs;
    bool m_packageManaged = false; // the prompt then only tells of the offer (no "Установить")

    QList<Category> m_tabs;
    int m_currentTab = 0;
    bool m_showAdult = false;
    TitlePager m_pager;
    QStringList m_messages;
    QString m_searchText;
    QString m_minYear;
    QString m_maxYear;
    QList<bool> m_checkedCountries;
    QList<bool> m_checkedGenres;
    // Unset until first read, then only applyFilter and clearFilter change them.
    mutable std::optional<QString> m_minRating;
    mutable std::optional<bool> m_hideTelesync;
    mutable std::optional<bool> m_hideFunDubbing;
    mutable std::optional<bool> m_hideNSFW;
    std::optional<UpdateCheckResult> m_updateResult;
    bool m_updateOffered = false; // once per screen, whatever the answer
    bool m_nothingFound = false;
    bool m_disposed = false;

    QTimer m_splashTimer;
    DbStreamPtr<HistoryDto> m_historyStream;
    QPointer<PlaybackPositions> m_positions;
    QVariantList m_continueRow;
    bool m_continueRowStale = false;

    // The stored settings that shape the catalogue, as the titles on show were asked with.
    struct CatalogueSettings
    {
        int minYear = -1;
        QString minRating;
        bool hideTelesync = false;
        bool hideFunDubbing = false;
        bool hideNSFW = false;
        bool operator==(const CatalogueSettings &) const = default;
    };
    [[nodiscard]] CatalogueSettings storedCatalogueSettings() const;
    CatalogueSettings m_catalogueSettings;
};

} // namespace zyn
