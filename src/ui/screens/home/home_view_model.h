#pragma once

#include "data/api/main_api.h"
#include "data/db/app_database.h"
#include "data/dto/account_records.h"
#include "data/dto/category.h"
#include "data/dto/movie_dto.h"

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

#include <memory>
#include <optional>

namespace zyn {

class AppViewModel;
class MainRepository;
class Preferences;
struct MoviesEvent;

// The state behind the home screen: category tabs, the titles of the selected tab loaded so far,
// paging, the search text, the catalogue filter, the search history and the update found at start.
// Turns its state and the stored preferences into the filters of every page request. Every change
// notifies through changed().
class HomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ZynApp.newHomeViewModel")
    Q_PROPERTY(QVariantList tabs READ tabsValue NOTIFY changed)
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

public:
    static constexpr auto kLoadFailedMessage = "Произошла ошибка при загрузке";

    // Subscribes to the repository's pages, loads the first page of the first tab, checks for an
    // update and lets the splash go one second later. `versionCode` is the build's own.
    HomeViewModel(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository, int versionCode,
        QObject *parent = nullptr);
    ~HomeViewModel() override;

    // The filter dialog's lists; the flags are positional, so the order is fixed.
    [[nodiscard]] static const QStringList &genreNames();
    [[nodiscard]] static const QStringList &countryNames();
    // The names whose flag at the same position is set, joined with ","; flags past the list are ignored.
    [[nodiscard]] static QString _checkedToString(const QStringList &names, const QList<bool> &flags);

    [[nodiscard]] const QList<Category> &tabs() const { return m_tabs; }
    [[nodiscard]] int currentTab() const { return m_currentTab; }
    [[nodiscard]] Category currentCategory() const;
    [[nodiscard]] const QList<MovieDto> &movies() const { return m_movies; }
    [[nodiscard]] int movieCount() const { return int(m_movies.size()); }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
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

    // The filters of a page request, built from the current state and preferences.
    [[nodiscard]] ContentFilters currentFilters() const;

    // The awaitable forms of the operations below (the invokables start them without waiting).
    QCoro::Task<> refresh(bool updateSearchHistory = false);
    QCoro::Task<> loadNextPage();
    QCoro::Task<> _checkUpdate();

    Q_INVOKABLE QVariant movieAt(int index) const;
    // What a catalogue card shows of title `index`: title, genres, year, poster, rating,
    // collapseQuality, season, series. A value the service left out is absent (undefined in QML),
    // an empty one stays an empty text. Much cheaper to bind to than the whole record.
    Q_INVOKABLE QVariantMap cardAt(int index) const;
    // Reloads the selected tab from its first page; with `updateSearchHistory`, records the trimmed
    // search text afterwards when there is one.
    Q_INVOKABLE void refreshAllTabs(bool updateSearchHistory = false);
    // The following page of the selected tab; ignored while a page is pending.
    Q_INVOKABLE void requestNextPage();
    Q_INVOKABLE void setCurrentTab(int index);
    Q_INVOKABLE void applySearch(const QString &text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void applyFilter(const QVariantList &countries, const QVariantList &genres, bool hideFunDubbing,
        bool hideTelesync, const QString &maxYear, const QString &minRating, const QString &minYear);
    Q_INVOKABLE void clearFilter();
    Q_INVOKABLE void dismissUpdate();
    // Stops following the repository's pages and the splash timer.
    Q_INVOKABLE void dispose();
    // Emits searchHistoryLoaded once with the recent searches, newest first.
    Q_INVOKABLE void loadSearchHistory();
    Q_INVOKABLE void clearSearchHistory();

Q_SIGNALS:
    void changed();
    // A failure the screen should show as a transient notice.
    void messageAdded(const QString &text);
    void searchHistoryLoaded(const QStringList &queries);

private:
    void _onMovies(const MoviesEvent &event);
    void addMessage(const QString &text);
    [[nodiscard]] QVariantList tabsValue() const;
    [[nodiscard]] QVariantList checkedGenresValue() const;
    [[nodiscard]] QVariantList checkedCountriesValue() const;
    [[nodiscard]] QVariant updateResultValue() const;

    AppViewModel *m_appViewModel;
    Preferences *m_preferences;
    MainRepository *m_repository;
    int m_versionCode;

    QList<Category> m_tabs;
    int m_currentTab = 0;
    QList<MovieDto> m_movies;
    QStringList m_messages;
    bool m_isLoading = false;
    // A refresh that found a page of the same tab (for the query it replaces) still loading: the
    // repository would drop it, so it is sent when that page arrives, and that page is discarded.
    struct PendingRefresh
    {
        Category category;
        bool updateSearchHistory;
    };
    std::optional<PendingRefresh> m_pendingRefresh;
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

    QMetaObject::Connection m_moviesSubscription;
    QTimer m_splashTimer;
    DbStreamPtr<HistoryDto> m_historyStream;
};

} // namespace zyn
