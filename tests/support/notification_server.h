#pragma once

// The desktop's notification server as a test's private session bus has it (the test runs under
// dbus-run-session with tests/support/session-bus.conf, where nothing else answers): it owns
// org.freedesktop.Notifications on a connection of its own, as a desktop's server does, records
// every Notify, says whether it draws actions, and does what a user does with a notification
// (presses an action, closes it).

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class NotificationServerStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label...
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the id this server answered
        QString sender; // who called, as the bus names it
    };

    // `actions`: whether GetCapabilities lists "actions"; `markup`: whether it lists
    // "body-markup".
    explicit NotificationServerStandIn(bool withActions = true, bool withMarkup = false);
    ~NotificationServerStandIn() override;

    // Owns the service name; false (with the bus's word in `error`) when it could not.
    bool start(QString *error = nullptr);
    // Gives the name up and leaves the bus: a desktop without a notification server.
    void stop();
    [[nodiscard]] bool running() const { return m_running; }

    // The user presses the action `key` of notification `id`: the activation token first (when
    // one is given), then the action, as a server on a desktop with activation tokens sends them.
    void invoke(uint id, const QString &key, const QString &activationToken = {});
    // The notification goes (reason 2: dismissed by the user), as the server tells it.
    void close(uint id, uint reason = 2);
    // A signal as the server would send it, from another connection (a program posing as the
    // server): whoever receives it must not take it for the server's.
    static void sendFrom(QDBusConnection bus, const QString &member, const QVariantList &arguments);

    // This server's connection as the bus names it.
    [[nodiscard]] QString uniqueName() const;
    [[nodiscard]] QSet<uint> onShow() const { return m_onShow; }

    bool actions;
    bool markup;
    QList<Call> calls;
    int capabilityQueries = 0;

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
        const QString &body, const QStringList &actionList, const QVariantMap &hints, int expire_timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version);

Q_SIGNALS:
    void notified();

private:
    void signal(const QString &member, const QVariantList &arguments);

    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_running = false;
    uint m_lastId = 0;
    QSet<uint> m_onShow;
};
