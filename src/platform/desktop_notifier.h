#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zyn {

// Desktop notifications: the desktop's notification server (org.freedesktop.Notifications on the
// session bus) shows them, with buttons ("actions") where the server draws them, and tells which
// one the user pressed. Whoever posts a notification gets its actions back, and only its own.
//
// Nothing here waits for the bus: every call is asynchronous, and a post made while the server's
// abilities are still being asked waits for that answer. Without a session bus or a server that
// answers, nothing is shown: the absence is logged once, and each later post asks again, so a
// server that starts later is found. Tests replace post() and record what was posted.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    struct Action
    {
        QString key; // told back when the user picks it; "default" is the notification itself
        QString label; // the button's text
        bool operator==(const Action &) const = default;
    };

    struct Notification
    {
        QString summary; // one line, plain text
        QString body; // plain text (escaped for servers that read markup)
        // Drawn only where the server draws actions; without them the notification is shown all
        // the same.
        QList<Action> actions;
        // A notification of a tag takes the place of the one of that tag still on show (a second
        // failure of the same download, a new count of new episodes). Empty: it stands alone.
        QString tag;
        // The kind of event, in the desktop notification servers' own words ("transfer.complete").
        QString category;
    };

    // What the user picked: the action's key, and the desktop's activation token for raising the
    // window (empty when the server gave none).
    using ActionHandler = std::function<void(const QString &key, const QString &activationToken)>;

    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";
    static constexpr auto kInterface = "org.freedesktop.Notifications";
    static constexpr auto kAppName = "ZYN";

    // What is known of the notification server.
    enum class Server
    {
        Unknown, // not asked yet, or being asked
        Absent, // no session bus, or no server answered the last time it was asked
        Present,
    };

    explicit DesktopNotifier(QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Shows `notification`. `onAction` runs when the user picks one of its actions, while
    // `context` lives (without a context, for as long as the notification is on show). Returns at
    // once; where no server answers, nothing happens.
    virtual void post(const Notification &notification, QObject *context = nullptr, ActionHandler onAction = {});

    [[nodiscard]] Server server() const { return m_server; }
    // The server draws actions (known once it has answered).
    [[nodiscard]] bool actionsShown() const { return m_server == Server::Present && m_actions; }
    // The notifications on show that can still call back (tests).
    [[nodiscard]] int openCount() const { return int(m_open.size()); }

    // The icon the notifications carry: the application's launcher entry name, which is also
    // its icon's name in the icon theme.
    [[nodiscard]] static QString iconName();

Q_SIGNALS:
    // server() changed.
    void serverChanged();

private:
    struct Posting
    {
        Notification notification;
        QPointer<QObject> context;
        bool hasContext = false;
        ActionHandler onAction;
    };
    // A notification the server has given an id: its sender and id name it.
    struct Open
    {
        QPointer<QObject> context;
        bool hasContext = false;
        ActionHandler onAction;
        QString activationToken;
    };
    // A tag's notification: on show (or being posted), and what waits to take its place.
    struct Tagged
    {
        QString sender;
        uint id = 0;
        bool inFlight = false;
        std::optional<Posting> next;
    };

    [[nodiscard]] bool connectBus();
    void askCapabilities();
    void setServer(Server server);
    void logAbsent(const QString &why);
    // Sent now when the server's abilities are known, else once they are.
    void enqueue(Posting posting);
    void send(Posting posting);
    void sent(const Posting &posting, const QDBusMessage &reply);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onActivationToken(uint id, const QString &token, const QDBusMessage &message);
    void onClosed(uint id, uint reason, const QDBusMessage &message);

private:
    std::optional<QDBusConnection> m_bus;
    bool m_busLooked = false;
    Server m_server = Server::Unknown;
    bool m_asking = false;
    bool m_loggedAbsent = false;
    bool m_loggedFailure = false;
    // The server's abilities, and which connection (its unique name) gave them.
    QString m_serverName;
    bool m_actions = false;
    bool m_markup = false;
    // Posts made while the abilities are being asked.
    QList<Posting> m_waiting;
    QHash<QString, Open> m_open; // by sender and id
    QHash<QString, Tagged> m_tagged;
};

} // namespace zyn
