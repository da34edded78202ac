#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QWindow;

namespace zyn {

namespace update {
class RunLock;
}

// One running application per root folder: a second start hands its command line to the running
// one, which brings its window to the front, and ends. Two copies over one database, download list
// and run lock would overwrite each other's work.
//
// A lock file in the root folder decides who runs (the system drops it when the process ends, also
// on a crash, so a stale lock cannot exist); the running one listens on a per-user local socket,
// which only carries the hand-over. A socket file left by a killed process is removed by the next
// lock holder before it listens.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role
    {
        Running, // this process is the running instance (also when it could not listen)
        HandedOver, // the running instance took the start over: this process ends
        NotAnswering, // another instance holds the lock but does not take the hand-over
        Unguarded, // the lock cannot be had at all: run without the guard
    };

    // What a second start hands over.
    struct Activation
    {
        QStringList arguments;
        QString workingDirectory;
        QString activationToken; // the desktop's permission to take the focus (Wayland, X11 startup id)
    };

    explicit SingleInstance(QString rootDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance or hands `activation` over to the one that runs. Blocks until
    // decided: at most `patience` while the running one does not answer (it may still be starting,
    // before its event loop runs).
    [[nodiscard]] Role start(
        const Activation &activation, std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The hand-over's local socket for `rootDir`: in the user's runtime folder when there is one,
    // else in the root folder (else the temporary folder when that path is too long for a socket).
    [[nodiscard]] static QString socketPath(const QString &rootDir);
    [[nodiscard]] static QString lockFilePath(const QString &rootDir);

    // The activation of this process's own start, from its arguments and environment.
    [[nodiscard]] static Activation ownActivation(const QStringList &arguments);

Q_SIGNALS:
    // A second start handed over (the running instance only).
    void activated(const zyn::SingleInstance::Activation &activation);

private:
    void listen();
    void onConnection();
    void onMessage(QLocalSocket *socket);

    QString m_rootDir;
    std::unique_ptr<update::RunLock> m_lock;
    QLocalServer *m_server = nullptr;
};

// Brings `window` to the front: out of the minimised state, raised and asked to take the focus
// (with the desktop's activation token when one was handed over).
void bringToFront(QWindow *window, const QString &activationToken = {});

} // namespace zyn

Q_DECLARE_METATYPE(zyn::SingleInstance::Activation)
