/*
 * Plays the server end of the notification protocol on the session bus. The constructor connects,
 * start() makes the object callable and claims the name, and calls from clients then arrive in the
 * slots, which record them and track the ids on show. invoke() and close() send signals the other
 * way. After stop() the connection is gone, so start() on the same object fails.
 */
#include "notification_server.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString freshConnectionName()
{
    // A name of its own for each server: a stopped server's connection is gone for good, and the
    // next one is a new client of the bus, with a new unique name.
    static int count = 0;
    // connectToBus() returns the existing connection for a name already in use, so the counter
    // keeps servers apart: notification-server-1, then notification-server-2.
    return QStringLiteral("notification-server-%1").arg(++count);
}

} // namespace

// m_bus is built from m_connectionName, so the header must declare the name first. A failed
// connection is reported only by start().
NotificationServerStandIn::NotificationServerStandIn(bool withActions, bool withMarkup)
    : actions(withActions)
    , markup(withMarkup)
    , m_connectionName(freshConnectionName())
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{ }

NotificationServerStandIn::~NotificationServerStandIn()
{
    stop();
}

bool NotificationServerStandIn::start(QString *error)
{
    if (!m_bus.isConnected()) {
        if (error)
            *error = QStringLiteral("no session bus: ") + m_bus.lastError().message();
        return false;
    }
    // Exported before the name is claimed, so a client that sees the name appear can call at once.
    if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)) {
        if (error)
            *error = QStringLiteral("cannot register the object: ") + m_bus.lastError().message();
        return false;
    }
    if (!m_bus.registerService(kService)) {
        if (error)
            *error = QStringLiteral("cannot own the name: ") + m_bus.lastError().message();
        // m_running is still false here, so stop() would not undo the export.
        m_bus.unregisterObject(kPath);
        return false;
    }
    m_running = true;
    return true;
}

void NotificationServerStandIn::stop()
{
    if (!m_bus.isConnected())
        return;
    if (m_running) {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        m_running = false;
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
    // The connection closes only when its last handle is dropped, and this member is one. It also
    // makes a second stop(), as from the destructor, return early.
    m_bus = QDBusConnection(QString());
}

QString NotificationServerStandIn::uniqueName() const
{
    return m_bus.baseService();
}

void NotificationServerStandIn::signal(const QString &member, const QVariantList &arguments)
{
    sendFrom(m_bus, member, arguments);
}

void NotificationServerStandIn::sendFrom(QDBusConnection bus, const QString &member, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, member);
    message.setArguments(arguments);
    bus.send(message);
}

void NotificationServerStandIn::invoke(uint id, const QString &key, const QString &activationToken)
{
    if (!activationToken.isEmpty())
        signal(QStringLiteral("ActivationToken"), {id, activationToken});
    signal(QStringLiteral("ActionInvoked"), {id, key});
}

void NotificationServerStandIn::close(uint id, uint reason)
{
    m_onShow.remove(id);
    signal(QStringLiteral("NotificationClosed"), {id, reason});
}

QStringList NotificationServerStandIn::GetCapabilities()
{
    ++capabilityQueries;
    QStringList out {QStringLiteral("body")};
    if (actions)
        out << QStringLiteral("actions");
    if (markup)
        out << QStringLiteral("body-markup");
    return out;
}

// On a new server, replaces_id 0 gives id 1, replacing 1 while it shows gives 1 again, and
// replacing an unknown 7 gives 2.
uint NotificationServerStandIn::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
    const QString &summary, const QString &body, const QStringList &actionList, const QVariantMap &hints,
    int expire_timeout)
{
    // As notification servers do: a replaced notification keeps its id, an unknown one to replace
    // is shown anew.
    const uint id = replaces_id != 0 && m_onShow.contains(replaces_id) ? replaces_id : ++m_lastId;
    m_onShow.insert(id);
    // A direct C++ call has no bus message to read, so its sender stays empty.
    calls.append({.appName = app_name,
        .replacesId = replaces_id,
        .appIcon = app_icon,
        .summary = summary,
        .body = body,
        .actions = actionList,
        .hints = hints,
        .expireTimeout = expire_timeout,
        .id = id,
        .sender = calledFromDBus() ? message().service() : QString()});
    Q_EMIT notified();
    return id;
}

void NotificationServerStandIn::CloseNotification(uint id)
{
    // Reason 3 means closed by this call; an id not on show sends no signal.
    if (m_onShow.contains(id))
        close(id, 3);
}

// Qt sends the return value first, then the reference parameters in order, as four reply values.
QString NotificationServerStandIn::GetServerInformation(QString &vendor, QString &version, QString &spec_version)
{
    vendor = QStringLiteral("ZYN tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("notification stand-in");
}
