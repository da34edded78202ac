#include "platform/desktop_notifier.h"

#include "core/logging.h"
#include "platform/media_session.h"

#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QVariantMap>

#include <utility>

namespace zyn {

namespace {

// A server started on demand by the bus may take a while to answer its first call.
constexpr int kCallTimeoutMs = 20000;
// Let the server choose how long a notification stays.
constexpr int kServerDefaultTimeout = -1;

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

QString openKey(const QString &sender, uint id)
{
    return sender + u'#' + QString::number(id);
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{ }

DesktopNotifier::~DesktopNotifier() = default;

QString DesktopNotifier::iconName()
{
    // The launcher entry's name, which the application sets at start; tests run without one.
    const QString set = QGuiApplication::desktopFileName();
    return set.isEmpty() ? latin(MediaSession::kDesktopEntry) : set;
}

bool DesktopNotifier::connectBus()
{
    if (m_busLooked)
        return m_bus.has_value();
    m_busLooked = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logAbsent(QStringLiteral("no session bus"));
        setServer(Server::Absent);
        return false;
    }
    m_bus = bus;
    // From any sender: each signal is matched against the connection that gave the notification
    // its id, so another program's notifications (or a program posing as the server) reach no one.
    // Naming the service instead would have the bus asked for its owner, and waited for.
    const QString path = latin(kPath);
    const QString interface = latin(kInterface);
    bus.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    bus.connect(QString(), path, interface, QStringLiteral("ActivationToken"), this,
        SLOT(onActivationToken(uint, QString, QDBusMessage)));
    bus.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
        SLOT(onClosed(uint, uint, QDBusMessage)));
    return true;
}

void DesktopNotifier::setServer(Server server)
{
    if (server == m_server)
        return;
    m_server = server;
    Q_EMIT serverChanged();
}

void DesktopNotifier::logAbsent(const QString &why)
{
    if (m_loggedAbsent)
        return;
    m_loggedAbsent = true;
    qCInfo(lcPlatform).noquote() << "DesktopNotifier: no notification server answers (" + why
            + "); notifications are not shown";
}

void DesktopNotifier::post(const Notification &notification, QObject *context, ActionHandler onAction)
{
    if (!connectBus())
        return;
    Posting posting {.notification = notification,
        .context = context,
        .hasContext = context != nullptr,
        .onAction = std::move(onAction)};
    enqueue(std::move(posting));
}

void DesktopNotifier::enqueue(Posting posting)
{
    if (m_server == Server::Present && !m_asking) {
        send(std::move(posting));
        return;
    }
    m_waiting.append(std::move(posting));
    askCapabilities();
}

void DesktopNotifier::askCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    setServer(Server::Unknown);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        latin(kService), latin(kPath), latin(kInterface), QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusMessage reply = w->reply();
        QList<Posting> waiting = std::exchange(m_waiting, {});
        if (reply.type() != QDBusMessage::ReplyMessage) {
            logAbsent(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
            setServer(Server::Absent);
            return;
        }
        const QStringList capabilities = reply.arguments().value(0).toStringList();
        m_serverName = reply.service();
        m_actions = capabilities.contains(QStringLiteral("actions"));
        m_markup = capabilities.contains(QStringLiteral("body-markup"));
        // Asked once per server: one line each time one is found.
        qCInfo(lcPlatform).noquote() << "DesktopNotifier: the notification server answers; actions "
                + (m_actions ? QStringLiteral("shown") : QStringLiteral("not shown"));
        m_loggedAbsent = false;
        setServer(Server::Present);
        for (Posting &posting : waiting)
            send(std::move(posting));
    });
}

void DesktopNotifier::send(Posting posting)
{
    const Notification &n = posting.notification;
    uint replaces = 0;
    if (!n.tag.isEmpty()) {
        Tagged &tagged = m_tagged[n.tag];
        if (tagged.inFlight) {
            // The id to replace comes with the answer to the post on its way; the latest post
            // of the tag waits for it.
            tagged.next = std::move(posting);
            return;
        }
        if (tagged.sender == m_serverName)
            replaces = tagged.id;
        tagged.inFlight = true;
    }
    QStringList actions;
    if (m_actions) {
        for (const Action &action : n.actions)
            actions << action.key << action.label;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), iconName());
    if (!n.category.isEmpty())
        hints.insert(QStringLiteral("category"), n.category);
    QDBusMessage call
        = QDBusMessage::createMethodCall(latin(kService), latin(kPath), latin(kInterface), QStringLiteral("Notify"));
    call << latin(kAppName) << replaces << iconName() << n.summary << (m_markup ? n.body.toHtmlEscaped() : n.body)
         << actions << hints << kServerDefaultTimeout;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, posting = std::move(posting)](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            sent(posting, w->reply());
        });
}

void DesktopNotifier::sent(const Posting &posting, const QDBusMessage &reply)
{
    const QString &tag = posting.notification.tag;
    std::optional<Posting> next;
    const bool ok = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    if (!ok) {
        if (!m_loggedFailure)
            qCInfo(lcPlatform).noquote() << "DesktopNotifier: Notify: " + reply.errorName() + QStringLiteral(": ")
                    + reply.errorMessage();
        m_loggedFailure = true;
        // The server went away, perhaps: its abilities are asked again with the next post.
        if (reply.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown")
            setServer(Server::Unknown);
    } else {
        m_loggedFailure = false;
        const uint id = reply.arguments().at(0).toUInt();
        const QString sender = reply.service();
        if (sender != m_serverName) {
            // Another server than the one whose abilities are known: they are asked again.
            setServer(Server::Unknown);
        }
        if (posting.onAction && (!posting.hasContext || posting.context)) {
            m_open.insert(openKey(sender, id),
                Open {.context = posting.context,
                    .hasContext = posting.hasContext,
                    .onAction = posting.onAction,
                    .activationToken = {}});
        } else {
            // The same id may have carried an earlier notification's actions.
            m_open.remove(openKey(sender, id));
        }
        if (!tag.isEmpty()) {
            // A server that did not replace the earlier one shows both; the earlier one keeps its
            // actions until it closes.
            Tagged &tagged = m_tagged[tag];
            tagged.sender = sender;
            tagged.id = id;
        }
    }
    if (!tag.isEmpty()) {
        auto it = m_tagged.find(tag);
        if (it != m_tagged.end()) {
            it->inFlight = false;
            next = std::exchange(it->next, std::nullopt);
            if (it->id == 0 && !next)
                m_tagged.erase(it);
        }
    }
    if (next)
        enqueue(std::move(*next));
}

void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    const auto it = m_open.find(openKey(message.service(), id));
    if (it == m_open.end())
        return;
    if (it->hasContext && !it->context) {
        m_open.erase(it);
        return;
    }
    // The token was for this activation only. The handler may post again (and so change the
    // table): it runs on copies.
    const ActionHandler handler = it->onAction;
    const QString token = std::exchange(it->activationToken, QString());
    handler(actionKey, token);
}

void DesktopNotifier::onActivationToken(uint id, const QString &token, const QDBusMessage &message)
{
    const auto it = m_open.find(openKey(message.service(), id));
    if (it != m_open.end())
        it->activationToken = token;
}

void DesktopNotifier::onClosed(uint id, uint reason, const QDBusMessage &message)
{
    Q_UNUSED(reason)
    const QString sender = message.service();
    m_open.remove(openKey(sender, id));
    for (auto it = m_tagged.begin(); it != m_tagged.end();) {
        if (it->sender == sender && it->id == id && !it->inFlight)
            it = m_tagged.erase(it);
        else
            ++it;
    }
}

} // namespace zyn
