/*
 * Settles which process runs for a root folder by a lock file, and passes the command line of a
 * later start over a local socket. start() tries the lock first: the winner listens, while a loser
 * sends one line of JSON and waits for a one-line answer, going back to the lock until one of the
 * two succeeds or its patience ends. On the winner's side onConnection() admits a peer and
 * onMessage() decodes the line, answers and emits activated(); both need the event loop. The two
 * processes work out the socket path separately, so socketPath() must give them the same result.
 */
#include "platform/single_instance.h"

#include "core/logging.h"
#include "update/run_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace zyn {

namespace {

constexpr qint64 kMaxMessage = 64 * 1024;
constexpr int kConnectMs = 1000;
constexpr int kRetryMs = 100;
// A second start that connects but never finishes its message is dropped after this long.
constexpr int kPeerTimeoutMs = 5000;
const QByteArray kAccepted = QByteArrayLiteral("ok\n");

QString userTag()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// Short enough for a socket path anywhere, and different for every user and root folder.
QString socketName(const QString &rootDir)
{
    // canonicalFilePath() resolves links, so a folder reached by two paths gives one name. It is
    // empty for a folder that does not exist; the cleaned path is used then.
    const QString root = QFileInfo(rootDir).canonicalFilePath().isEmpty() ? QDir::cleanPath(rootDir)
                                                                          : QFileInfo(rootDir).canonicalFilePath();
    // 16 hex digits keep 64 bits of the hash and make a name of 25 characters, however long the
    // root path is.
    const QByteArray digest
        = QCryptographicHash::hash((userTag() + u'\n' + root).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("zyn-%1.sock").arg(QString::fromLatin1(digest));
}

// The other end runs as this user. A socket another user made (in a shared temporary folder)
// neither receives our hand-over nor sends us one.
bool peerIsThisUser([[maybe_unused]] qintptr descriptor)
{
#ifdef Q_OS_LINUX
    struct ucred cred
    {
    };
    socklen_t size = sizeof cred;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == ::getuid();
#else
    return true;
#endif
}

// JSON escapes line breaks inside strings, so the newline added here is the only one and marks the
// end of the message for canReadLine().
QByteArray encode(const SingleInstance::Activation &activation)
{
    const QJsonObject message {{QStringLiteral("arguments"), QJsonArray::fromStringList(activation.arguments)},
        {QStringLiteral("workingDirectory"), activation.workingDirectory},
        {QStringLiteral("activationToken"), activation.activationToken}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// Gives nothing unless the line is a JSON object. Within an object it is lenient: arguments that
// are not strings are skipped and missing fields read as empty, so {} is an activation without
// arguments.
std::optional<SingleInstance::Activation> decode(const QByteArray &line)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject message = document.object();
    SingleInstance::Activation activation;
    for (const QJsonValue &argument : message.value(QStringLiteral("arguments")).toArray())
        if (argument.isString())
            activation.arguments.append(argument.toString());
    activation.workingDirectory = message.value(QStringLiteral("workingDirectory")).toString();
    activation.activationToken = message.value(QStringLiteral("activationToken")).toString();
    return activation;
}

// start() ends on Accepted; the other outcomes lead back to the lock while patience lasts.
enum class HandOver
{
    Accepted,
    NoServer, // nothing listens (yet): the running one is still starting, or has just gone
    Lost, // the connection ended without an answer: the running one is ending
    NoAnswer, // connected, but no answer within the time left
};

// Works with blocking waits, so it needs no event loop. A peer running as another user counts as
// NoServer, and that is decided before the message is written.
HandOver handOver(const QString &path, const QByteArray &message, int timeLeftMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(qMin(kConnectMs, qMax(timeLeftMs, 1))))
        return HandOver::NoServer;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcApp).noquote() << "SingleInstance: " + path + " belongs to another user; not handing over";
        return HandOver::NoServer;
    }
    socket.write(message);
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < kMaxMessage) {
        // The reply may come in pieces, so the wait shrinks with each turn: with 3000 ms given and
        // 1200 ms gone, the next read waits at most 1800 ms. If it fails, the socket's state tells
        // a silent peer from one that closed.
        const int left = timeLeftMs - int(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return socket.state() == QLocalSocket::ConnectedState ? HandOver::NoAnswer : HandOver::Lost;
        reply += socket.readAll();
    }
    return reply.startsWith(kAccepted) ? HandOver::Accepted : HandOver::Lost;
}

} // namespace

SingleInstance::SingleInstance(QString rootDir, QObject *parent)
    : QObject(parent)
    , m_rootDir(std::move(rootDir))
{ }

// Defined here because the header only declares RunLock, and the unique_ptr needs the full type to
// delete it.
SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString &rootDir)
{
    const QString name = socketName(rootDir);
#ifdef Q_OS_WIN
    return name; // a named pipe, per user by its name
#else
    // The runtime folder is the user's own (mode 0700); accept it only when it really is.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo runtimeInfo(runtime);
    if (!runtime.isEmpty() && runtimeInfo.isAbsolute() && runtimeInfo.isDir() && runtimeInfo.ownerId() == ::getuid())
        return QDir(runtime).filePath(name);
    // A socket path has room for about 100 bytes.
    const QString inRoot = QDir(rootDir).filePath(QStringLiteral("zyn.instance.sock"));
    // The limit is on encoded bytes, not characters: a Cyrillic letter takes two in UTF-8. The
    // file name and its slash use 18, so a root folder of up to 81 bytes fits.
    if (QFile::encodeName(inRoot).size() < 100)
        return inRoot;
    return QDir(QDir::tempPath()).filePath(name);
#endif
}

QString SingleInstance::lockFilePath(const QString &rootDir)
{
    return QDir(rootDir).filePath(QStringLiteral("zyn.instance.lock"));
}

// The program name is dropped from the arguments. The working directory goes along so that the
// running instance, which has another one, can resolve relative paths.
SingleInstance::Activation SingleInstance::ownActivation(const QStringList &arguments)
{
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return {.arguments = arguments.mid(1), .workingDirectory = QDir::currentPath(), .activationToken = token};
}

SingleInstance::Role SingleInstance::start(const Activation &activation, std::chrono::milliseconds patience)
{
    const QString path = socketPath(m_rootDir);
    const QByteArray message = encode(activation);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QString error;
        bool busy = false;
        // Tried without waiting and again on every turn: when the running instance ends in the
        // meantime, this process takes its place instead of knocking on a dead socket.
        m_lock = update::RunLock::acquireFile(
            lockFilePath(m_rootDir), update::RunLock::Mode::Exclusive, std::chrono::milliseconds(0), &error, &busy);
        if (m_lock) {
            listen();
            return Role::Running;
        }
        if (!busy) {
            qCWarning(lcApp).noquote() << "SingleInstance: cannot take the instance lock, running unguarded: " + error;
            return Role::Unguarded;
        }
        // Patience can run out during the pause between turns: 10000 ms less 10050 ms gone is -50,
        // which is raised to 1 for one last short try.
        const int timeLeft = int(patience.count() - clock.elapsed());
        const HandOver outcome = handOver(path, message, qMax(timeLeft, 1));
        if (outcome == HandOver::Accepted) {
            qCInfo(lcApp).noquote() << "SingleInstance: handed over to the running instance";
            return Role::HandedOver;
        }
        if (clock.elapsed() >= patience.count()) {
            qCWarning(lcApp).noquote() << "SingleInstance: the running instance does not answer on " + path;
            return Role::NotAnswering;
        }
        // NoServer or Lost: the running one is starting or ending; ask the lock again shortly.
        QThread::msleep(kRetryMs);
    }
}

void SingleInstance::listen()
{
    const QString path = socketPath(m_rootDir);
    // Whoever made this file has ended: the lock we now hold would still be theirs otherwise.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // exists() follows links and is false for one that points nowhere, hence the separate link
        // test above; such a link would still occupy the path.
        QLocalServer::removeServer(path);
        qCInfo(lcApp).noquote() << "SingleInstance: removed the stale socket " + path;
    }
    auto *server = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket with these access rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        // Still the one running; a second start then waits and gives up instead of opening a copy.
        qCWarning(lcApp).noquote() << "SingleInstance: cannot listen on " + path + ": " + server->errorString();
        delete server;
        return;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    qCInfo(lcApp).noquote() << "SingleInstance: running; hand-over socket " + path;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            qCWarning(lcApp).noquote() << "SingleInstance: refused a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onMessage(socket); });
        // The socket is the timer's context object, so the timer dies with it and cannot touch a
        // connection that has already finished.
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Data that arrived before readyRead was connected may not raise the signal again, so it
        // is handled at once.
        if (socket->bytesAvailable() > 0)
            onMessage(socket);
    }
}

void SingleInstance::onMessage(QLocalSocket *socket)
{
    // A message may arrive in pieces: an incomplete line stays in the socket's buffer until the
    // next readyRead, unless more than 64 KiB have gathered without a newline.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessage) {
            qCWarning(lcApp).noquote() << "SingleInstance: dropped an oversized hand-over";
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(kMaxMessage);
    const auto activation = decode(line.trimmed());
    if (!activation) {
        qCWarning(lcApp).noquote() << "SingleInstance: dropped a malformed hand-over";
        socket->abort();
        return;
    }
    // The answer goes out before activated() is emitted, so the second start can end without
    // waiting for whatever the receivers do. disconnectFromServer() still sends what is left to
    // write.
    socket->write(kAccepted);
    socket->flush();
    socket->disconnectFromServer();
    qCInfo(lcApp).noquote() << "SingleInstance: activated by a second start, arguments: "
            + activation->arguments.join(u' ');
    Q_EMIT activated(*activation);
}

void bringToFront(QWindow *window, const QString &activationToken)
{
    if (!window)
        return;
    // Clears the one flag and keeps the rest, so a window minimised from the maximised state comes
    // back maximised.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    // show() would apply the platform's default state; setVisible() leaves the window's own as it
    // is.
    if (!window->isVisible())
        window->setVisible(true);
    // The Wayland plugin takes the token handed over from the environment when asked to activate.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->raise();
    window->requestActivate();
}

} // namespace zyn
