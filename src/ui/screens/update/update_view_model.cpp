#include "update_view_model.h"

#include "app.h"
#include "core/logging.h"
#include "core/user_errors.h"
#include "data/api/http_client.h"
#include "data/installer/zyn_package_installer.h"
#include "ui/screens/downloads/downloads_view_model.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cerrno>

using namespace std::chrono_literals;

namespace zyn {

namespace {

constexpr auto kConnectTimeout = 30s;
constexpr auto kReceiveTimeout = 600s;
constexpr qint64 kMinimumSize = 1024;
constexpr auto kExitDelay = 150ms;
// The speed shown is that of the last stretch of at least this long.
constexpr qint64 kSpeedStretchMs = 500;
const QString kFallbackName = QStringLiteral("zyn_update.exe");
const QString kPackageManagedText = QStringLiteral("Обновление устанавливается через менеджер пакетов");

// The network manager of one download, deleted once its reply's signals have run out.
struct LaterDeleter
{
    // The reply is a child of its manager and the coroutine may resume from the reply's own
    // finished() signal, so deleting at once would destroy an object that is still emitting.
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

UpdateViewModel::~UpdateViewModel()
{
    // A suspended download keeps running after this object has gone; the shared flag tells it to
    // return without touching any member.
    cancelRunning(QStringLiteral("dispose"));
}

bool UpdateViewModel::attach(ZynApp &app)
{
    m_trustedCaFile = app.trustedCaFile();
    m_publisherKey = app.updatePublisherKey();
    m_versionCode = app.versionCode();
    m_maxBytes = app.updateMaxBytes();
    m_packageManaged = app.packageManaged();
    m_exit = [owner = QPointer<ZynApp>(&app)] {
        if (owner)
            owner->exitApplication();
    };
    return true;
}

QString UpdateViewModel::targetName(const QString &address)
{
    // Kept percent-encoded, so an escaped separator such as "%2F" stays part of the name. The path
    // "/files/app%20v2.exe" gives "app%20v2.exe", and a path ending in "/" gives an empty name and
    // so the fallback.
    const QString path = QUrl(address).path(QUrl::FullyEncoded);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // A name that is not a plain file name here ("..", a separator or drive of another system)
    // never names the file.
    if (!name.contains(u'.') || name == u"." || name == u".." || name.contains(u'\\') || name.contains(u':'))
        return kFallbackName;
    return name;
}

QString UpdateViewModel::downloadFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

void UpdateViewModel::start(const QString &address)
{
    m_address = address;
    // The task starts at once and runs on by itself after its handle is dropped; its outcome
    // arrives through the phase and changed().
    static_cast<void>(_download());
}

void UpdateViewModel::retry()
{
    static_cast<void>(_download());
}

void UpdateViewModel::install()
{
    static_cast<void>(_install());
}

void UpdateViewModel::cancel()
{
    if (m_phase != Downloading || !m_cancel)
        return;
    const QString partial = m_target;
    cancelRunning(QStringLiteral("user"));
    // Removed here, not when the download's coroutine ends: by then "Заново" may have begun a new
    // download into the same name.
    if (!partial.isEmpty())
        QFile::remove(partial);
    m_target.clear();
    m_phase = Cancelled;
    m_progress = 0;
    Q_EMIT changed();
}

QString UpdateViewModel::statusLine() const
{
    if (m_phase != Downloading || (m_received <= 0 && m_total <= 0))
        return {};
    QString size = DownloadsViewModel::fmtBytes(m_received);
    if (m_total > 0)
        size += QStringLiteral(" / ") + DownloadsViewModel::fmtBytes(m_total);
    return size + QStringLiteral(" · ") + DownloadsViewModel::fmtSpeed(m_speed);
}

void UpdateViewModel::noteProgress(qint64 received, qint64 total)
{
    m_received = received;
    m_total = std::max<qint64>(total, 0);
    if (total > 0)
        m_progress = std::clamp(double(received) / double(total), 0.0, 1.0);
    const qint64 now = m_clock.elapsed();
    if (now - m_stretchStartMs >= kSpeedStretchMs) {
        m_speed = double(received - m_stretchStartBytes) * 1000.0 / double(now - m_stretchStartMs);
        m_stretchStartMs = now;
        m_stretchStartBytes = received;
    }
    Q_EMIT changed();
}

void UpdateViewModel::cancelRunning(const QString &reason)
{
    if (m_cancel && !m_cancel->cancelled) {
        // The download holds its own reference to this object, so it still sees the flag after
        // m_cancel is reset below.
        m_cancel->cancelled = true;
        m_cancel->reason = reason;
        qCDebug(lcUpdate).noquote() << QStringLiteral("Update download cancelled: ") + reason;
    }
    m_cancel.reset();
    // Aborted from the event loop: the reply's finished() resumes the download's coroutine, which
    // must not run inside this call (or inside the destructor).
    if (m_reply)
        QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    m_reply.clear();
}

void UpdateViewModel::fail(const QString &text)
{
    // m_downloadedPath stays as it is, so after a failed install the same file can be installed
    // again without another download.
    m_phase = Failed;
    m_errorText = text;
    Q_EMIT changed();
}

QCoro::Task<> UpdateViewModel::_download()
{
    cancelRunning(QStringLiteral("retry"));
    m_phase = Downloading;
    m_progress = 0;
    m_errorText.clear();
    m_downloadedPath.clear();
    m_received = 0;
    m_total = 0;
    m_speed = 0;
    Q_EMIT changed();

    if (m_packageManaged) {
        fail(kPackageManagedText);
        co_return;
    }
    const QString address = m_address.trimmed();
    if (address.isEmpty() || !address.startsWith(QLatin1String("http"))) {
        fail(QStringLiteral("Некорректный URL обновления: \"%1\"").arg(address));
        co_return;
    }
    // The package is what the application will run next: it comes over TLS or not at all.
    if (QUrl(address).scheme() != u"https") {
        qCWarning(lcUpdate).noquote() << QStringLiteral("Update download refused: not https: ")
                + QUrl(address).toDisplayString(QUrl::RemoveQuery);
        fail(QStringLiteral("Обновление загружается только по https: \"%1\"").arg(address));
        co_return;
    }

    // A folder of this user's own (created owner-only with a random name), never a predictable
    // name in the shared temporary folder where another user could have placed a link.
    if (!m_folder) {
        auto folder
            = std::make_shared<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("zyn-update-XXXXXX")));
        if (!folder->isValid()) {
            const QString error
                = QStringLiteral("Update download error: cannot create a temporary folder: ") + folder->errorString();
            qCWarning(lcUpdate).noquote() << error;
            fail(QStringLiteral("Не удалось создать временную папку для обновления"));
            co_return;
        }
        m_folder = std::move(folder);
    }
    QString target = QDir(m_folder->path()).filePath(targetName(address));
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        QFile::remove(target);
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        target = QDir(m_folder->path())
                     .filePath(QStringLiteral("zyn_update_%1.exe").arg(QDateTime::currentMSecsSinceEpoch()));

    auto cancel = std::make_shared<Cancel>();
    m_cancel = cancel;
    QPointer<UpdateViewModel> self(this);

    // A client of this download's own, with its own time-outs.
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> nam(new QNetworkAccessManager);
    HttpClient client(nam.get(),
        {.connectTimeout = kConnectTimeout, .receiveTimeout = kReceiveTimeout, .trustedCaFile = m_trustedCaFile});
    auto file = std::make_shared<QFile>(target);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const int systemError = errno;
        qCWarning(lcUpdate).noquote() << QStringLiteral("Update download error: ") + file->errorString();
        fail(userErrors::forFile(file->error(), systemError));
        co_return;
    }
    QNetworkReply *reply = client.start("GET", QUrl(address), {{"Accept", "*/*"}, {"User-Agent", "ZYN-Updater"}});
    m_reply = reply;
    m_target = target;
    m_clock.start();
    m_stretchStartMs = 0;
    m_stretchStartBytes = 0;
    // Past the cap the download stops: announced (Content-Length) before the body, or as it grows.
    const qint64 maxBytes = m_maxBytes;
    auto tooLarge = std::make_shared<bool>(false);
    auto written = std::make_shared<qint64>(0);
    const auto stopTooLarge = [reply, tooLarge] {
        *tooLarge = true;
        reply->abort();
    };
    // Every hop stays on https, whatever the client allows: the first address was checked above.
    auto leftHttps = std::make_shared<QString>();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, leftHttps](const QUrl &next) {
        if (next.scheme() == u"https" || !leftHttps->isEmpty())
            return;
        *leftHttps = next.toDisplayString(QUrl::RemoveQuery);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, stopTooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (maxBytes > 0 && length.isValid() && length.toLongLong() > maxBytes)
            stopTooLarge();
    });
    // Qt's words for the log, and what they mean to the user.
    auto writeFailed = std::make_shared<QString>();
    auto writeFailedShown = std::make_shared<QString>();
    const auto noteWriteFailure = [file, writeFailed, writeFailedShown] {
        const int systemError = errno;
        *writeFailed = file->errorString();
        *writeFailedShown = userErrors::forFile(file->error(), systemError);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
        [reply, file, writeFailed, noteWriteFailure, maxBytes, tooLarge, written, stopTooLarge] {
            const QByteArray bytes = reply->readAll();
            if (*tooLarge)
                return;
            if (maxBytes > 0 && *written + bytes.size() > maxBytes) {
                stopTooLarge();
                return;
            }
            *written += bytes.size();
            if (writeFailed->isEmpty() && file->write(bytes) != bytes.size()) {
                noteWriteFailure();
                reply->abort();
            }
        });
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this, cancel](qint64 received, qint64 total) {
        if (!cancel->cancelled)
            noteProgress(received, total);
    });

    co_await reply;

    if (reply->isOpen() && writeFailed->isEmpty() && !*tooLarge) {
        const QByteArray rest = reply->readAll();
        if (maxBytes > 0 && *written + rest.size() > maxBytes)
            *tooLarge = true;
        else if (file->write(rest) != rest.size())
            noteWriteFailure();
    }
    file->close();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const bool timedOut = reply->property("zynConnectTimedOut").toBool();
    const QString replyError = reply->errorString();
    const QString redirectRefused = !leftHttps->isEmpty()
        ? QStringLiteral("redirect from https to http refused: ") + *leftHttps
        : reply->property("zynRedirectRefused").toString();

    // Silent: the screen has gone (its folder with it) or a new download has begun, which replaces
    // the file itself; removing it here could take the new download's file.
    if (cancel->cancelled)
        co_return;
    if (!self)
        co_return;
    if (m_reply == reply)
        m_reply.clear();
    m_cancel.reset();
    m_target.clear();

    // Stopped by this download itself: the reply reads as cancelled, the reason is ours.
    if (!redirectRefused.isEmpty()) {
        QFile::remove(target);
        qCWarning(lcUpdate).noquote() << QStringLiteral("Update download failed in the HTTP client: ")
                + redirectRefused;
        fail(redirectRefused.startsWith(QLatin1String("redirect from https"))
                ? QStringLiteral("Сервер перенаправил загрузку обновления на адрес не по https: загрузка остановлена")
                : QStringLiteral("Сервер перенаправил загрузку обновления на недопустимый адрес"));
        co_return;
    }
    if (*tooLarge) {
        QFile::remove(target);
        qCWarning(lcUpdate).noquote() << QStringLiteral("Update download error: larger than %1 bytes").arg(maxBytes);
        fail(QStringLiteral("Файл обновления слишком большой (больше %1)").arg(DownloadsViewModel::fmtBytes(maxBytes)));
        co_return;
    }

    // The log keeps the client's own words; the screen shows what they mean.
    QString clientError;
    QString clientErrorShown;
    if (timedOut) {
        clientError = QStringLiteral("connect time-out: ") + QUrl(address).toDisplayString(QUrl::RemoveQuery);
        clientErrorShown = userErrors::forNetworkError(QNetworkReply::TimeoutError);
    } else if (!writeFailed->isEmpty()) {
        clientError.clear();
    } else if (status == 0 || (networkError != QNetworkReply::NoError && (status < 200 || status > 299))) {
        clientError = replyError;
        clientErrorShown = userErrors::forNetworkError(networkError, status);
    } else if (status < 200 || status > 399) {
        clientError = QStringLiteral("HTTP %1").arg(status);
        clientErrorShown = userErrors::forHttpStatus(status);
    }
    if (!clientError.isEmpty()) {
        QFile::remove(target);
        qCWarning(lcUpdate).noquote() << QStringLiteral("Update download failed in the HTTP client: ") + clientError;
        fail(clientErrorShown);
        co_return;
    }
    if (!writeFailed->isEmpty()) {
        QFile::remove(target);
        qCWarning(lcUpdate).noquote() << QStringLiteral("Update download error: ") + *writeFailed;
        fail(*writeFailedShown);
        co_return;
    }

    const qint64 size = QFileInfo(target).size();
    if (size < kMinimumSize) {
        QFile::remove(target);
        const QString text = QStringLiteral("Bad state: Файл слишком маленький (%1 байт)").arg(size);
        qCWarning(lcUpdate).noquote() << QStringLiteral("Update download error: ") + text;
        fail(text);
        co_return;
    }
    m_downloadedPath = target;
    m_phase = Downloaded;
    Q_EMIT changed();
}

QCoro::Task<> UpdateViewModel::_install()
{
    if (m_downloadedPath.isEmpty() || m_packageManaged)
        co_return;
    m_phase = Installing;
    m_progress = 0;
    m_errorText.clear();
    Q_EMIT changed();

    QPointer<UpdateViewModel> self(this);
    const std::function<void()> exitApplication = m_exit;
    // The package stays while it is installed, whatever becomes of the screen.
    const std::shared_ptr<QTemporaryDir> folder = m_folder;
    ZynPackageInstaller installer(m_publisherKey, m_versionCode);
    ZynPackageInstaller::ProgressCallback onProgress = [self](double value) {
        if (!self)
            return;
        self->m_progress = std::clamp(value, 0.0, 1.0);
        Q_EMIT self->changed();
    };
    QString failure;
    try {
        const QString path = m_downloadedPath;
        co_await installer.installAndRelaunch(std::move(onProgress), path);
    } catch (const PackageInstallError &e) {
        failure = QStringLiteral("Bad state: ") + e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty()) {
        // The helper waits for this process to end before it replaces the installation.
        co_await QCoro::sleepFor(kExitDelay);
        if (exitApplication)
            exitApplication();
        co_return;
    }
    qCWarning(lcUpdate).noquote() << QStringLiteral("Update install error: ") + failure;
    if (self)
        fail(failure);
}

} // namespace zyn
