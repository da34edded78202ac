#pragma once

#include "data/dto/tv_records.h"
#include "ui/components/screen_view_model.h"
#include "ui/screens/tv/tv_channel_list_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zyn {

class AppViewModel;
class DialogHost;
class MainRepository;
class Preferences;
class UrlLauncher;

// The state behind the TV channels screen: the categories (tabs), the channels of the selected
// one, the search text and whether its overlay is open, and the pinned channels (kept in the
// preferences) shown first. Opening a channel checks the sign-in, the TV token and the TV servers,
// builds the stream address, and hands it to the system's player or asks for the TV player route.
// The channel watched last (kept in the preferences, also by the TV player when it switches) is
// where the screen opens: its category's tab, and that channel brought into view; a category or
// channel no longer listed leaves the screen on the first tab as it would be otherwise.
// Every state change notifies through changed(); the shown channels are the `channels` model.
class TvChannelsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList categories READ categoriesValue NOTIFY categoriesChanged)
    Q_PROPERTY(zyn::TvChannelListModel *channels READ channels CONSTANT)
    Q_PROPERTY(QVariant selectedCategoryId READ selectedCategoryIdValue NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool searchOpen READ searchOpen WRITE setSearchOpen NOTIFY changed)

public:
    static constexpr auto kUnavailable = "Данный канал временно недоступен";
    static constexpr auto kNoTvToken = "Нет TV-токена у аккаунта. Войдите снова или проверьте подписку.";
    static constexpr auto kNoTvServer = "Не удалось получить ТВ-сервер";
    static constexpr auto kUnresolved = "Не удалось собрать ссылку на канал";
    static constexpr auto kLoginFeature = "ТВ-каналы";
    // The profile screen's drawer destination, where the user signs in.
    static constexpr int kProfileDestination = 1;

    explicit TvChannelsViewModel(QObject *parent = nullptr);
    ~TvChannelsViewModel() override;

    [[nodiscard]] const QList<TvChannelCategory> &categories() const { return m_categories; }
    [[nodiscard]] TvChannelListModel *channels() { return &m_shown; }
    [[nodiscard]] const QList<TvChannel> &allChannels() const { return m_channels; }
    [[nodiscard]] std::optional<qint64> selectedCategoryId() const { return m_selectedCategoryId; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    [[nodiscard]] bool searchOpen() const { return m_searchOpen; }
    void setSearchOpen(bool open);

    // The channels whose name holds the trimmed query, ignoring case; all of them for an empty one.
    [[nodiscard]] QList<TvChannel> _filtered() const;
    // What the grid shows: the filtered channels that are pinned, then the others, each in list order.
    [[nodiscard]] QList<TvChannel> shownChannels() const;
    // The stored pins; texts that are not numbers were dropped when read.
    [[nodiscard]] QSet<qint64> pinnedIds() const;

    // The awaitable forms of the operations below.
    QCoro::Task<> _loadCategories();
    QCoro::Task<> _selectCategory(qint64 id, int index);
    QCoro::Task<> _openChannel(TvChannel channel);

    // Tab `index` when it names a category; ignored otherwise.
    Q_INVOKABLE void selectTab(int index);
    Q_INVOKABLE void openSearch() { setSearchOpen(true); }
    // The search overlay's answer: the text becomes the query (empty clears it) and the overlay closes.
    Q_INVOKABLE void submitSearch(const QString &text);
    Q_INVOKABLE void clearQuery() { setQuery(QString()); }
    Q_INVOKABLE void togglePin(qint64 channelId);
    // A channel record as the model's `channel` role hands it over.
    Q_INVOKABLE void openChannel(const QVariant &channel);
    // The screen is going: nothing loads, opens or shows after this.
    Q_INVOKABLE void dispose();

Q_SIGNALS:
    void changed();
    // Apart from changed(): the tabs are rebuilt only when the categories themselves change.
    void categoriesChanged();
    // A refusal to show as a transient notice.
    void messageAdded(const QString &text, int durationMs);
    // The user agreed to sign in: the drawer destination to go to.
    void navigateRequested(int code);
    // Play `address` in the TV player.
    void openChannelRequested(
        const QString &address, const QVariant &categoryId, const QVariant &channelId, const QVariant &channel);
    // The screen opened on the category watched last, at tab `index`: the tab row shows it.
    void categoryRestored(int index);
    // The channel watched last is card `index` of the shown ones: the grid brings it into view
    // (on opening the screen, and on coming back to it from the player).
    void channelRevealRequested(int index);

protected:
    bool attach(ZynApp &app) override;

private:
    void rebuild();
    // A preference changed: rebuilds only when the pins differ from those shown.
    void followPins();
    void notice(const QString &text);
    // The channel watched last, when it is shown in the selected category: channelRevealRequested.
    void revealLastWatched();
    void rememberWatched(qint64 categoryId, qint64 channelId);
    [[nodiscard]] bool alive() const { return !m_disposed; }
    [[nodiscard]] QVariantList categoriesValue() const;
    [[nodiscard]] QVariant selectedCategoryIdValue() const;

    AppViewModel *m_appViewModel = nullptr;
    Preferences *m_preferences = nullptr;
    MainRepository *m_repository = nullptr;
    QPointer<DialogHost> m_dialogs;
    UrlLauncher *m_urlLauncher = nullptr;

    QList<TvChannelCategory> m_categories;
    QList<TvChannel> m_channels;
    TvChannelListModel m_shown;
    std::optional<qint64> m_selectedCategoryId;
    int m_selectedIndex = 0;
    bool m_isLoading = true;
    QString m_query;
    bool m_searchOpen = false;
    // The category whose channels, once they come, bring the channel watched last into view: the
    // one the screen opened on. A tab the user chooses drops it; a failed load asked again keeps it.
    std::optional<qint64> m_revealInCategory;
    // Which channel load is the latest: an answer for a tab left meanwhile is dropped.
    quint64 m_channelsRequest = 0;
    // A channel is being opened (awaiting the account, the player information or the sign-in
    // answer): a second activation meanwhile is ignored, so one press opens one player.
    bool m_opening = false;
    bool m_disposed = false;
};

} // namespace zyn
