#include "data/downloads/movie_download_manager.h"

#include "core/logging.h"
#include "core/user_errors.h"
#include "data/downloads/http_answer_head.h"
#include "data/downloads/movie_download_transfer.h"
#include "data/owner_only.h"
#include "data/prefs/preferences.h"
#include "data/url_utils.h"
#include "platform/file_reveal.h"
#include "platform/save_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

#include <cerrno>
#include <cstdlib>

namespace zyn {

namespace {

// Both periods are in milliseconds and are handed to the transfer, which does the reporting and
// the speed measuring.
constexpr qint64 kReportIntervalMs = 250;
constexpr qint64 kSpeedWindowMs = 500;

const QString kCanceledText = QStringLiteral("Отменено");
const QString kInterruptedText = QStringLiteral("Прервано");
const QString kPathBusyText = QStringLiteral("Этот файл уже записывает другая загрузка");

// Reduces a referer to scheme, host and port for the Origin header. An https referer on port 8443
// keeps its port, one on 443 loses it. Anything that is not http or https with a host gives an
// empty string, and the caller then sends no Origin.
QString originOf(const QString &referer)
{
    const QUrl u(referer);
    if (!u.isValid() || (u.scheme() != u"http" && u.scheme() != u"https") || u.host().isEmpty())
        return {};
    const int defaultPort = u.scheme() == u"https" ? 443 : 80;
    QString origin = u.scheme() + QStringLiteral("://") + u.host();
    if (u.port() != -1 && u.port() != defaultPort)
        origin += u':' + QString::number(u.port());
    return origin;
}

// Whether two paths name one file. QFileInfo's own comparison holds any two files that do not
// exist (yet) for the same: a download's final file does not exist until it is done.
bool samePath(const QString &a, const QString &b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.exists() && fb.exists())
        return fa == fb; // through links
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

} // namespace

MovieDownloadManager::MovieDownloadManager(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // A higher limit lets waiting downloads start at once.
    if (m_services.preferences)
        connect(m_services.preferences, &Preferences::changed, this, &MovieDownloadManager::schedulePump);
}

MovieDownloadManager::~MovieDownloadManager()
{
    // Stop every worker first so they wind down together, then wait for each: once this returns
    // no worker touches a file or reports to this object.
    for (const auto &t : std::as_const(m_running)) {
        t->halt = Transfer::Halt::suspend;
        if (t->job)
            t->job->abort();
    }
    for (const auto &t : std::as_const(m_running))
        delete t->job.data();
}

QString MovieDownloadManager::decodeJsUrl(const QString &address)
{
    QString s = address;
    s.replace(QStringLiteral("\\u0026"), QStringLiteral("&"));
    s.replace(QStringLiteral("\\u002F"), QStringLiteral("/"));
    s.replace(QStringLiteral("\\u002f"), QStringLiteral("/"));
    s.replace(QStringLiteral("\\/"), QStringLiteral("/"));
    return s;
}

// Makes text usable as part of a file name: "A: B/C" becomes "A_ B_C". Control characters are
// replaced before runs of whitespace are collapsed, so a tab ends up as an underscore, not a
// space.
QString MovieDownloadManager::sanitize(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        const bool forbidden = c.unicode() < 0x20 || QStringView(u"<>:/\\|?*\"").contains(c);
        s += forbidden ? QChar(u'_') : c;
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    s.replace(spaces, QStringLiteral(" "));
    return s.trimmed();
}

// Title "Film", season "1", episode "2" and voice "Dub" give "Film_S1_E2_Dub.mp4". A season
// without an episode, or the reverse, is left out, and an empty voice adds no trailing underscore.
QString MovieDownloadManager::suggestedFileName(const QString &title, const std::optional<QString> &season,
    const std::optional<QString> &episode, const QString &voice)
{
    QString name = sanitize(title);
    if (season && episode)
        name += QStringLiteral("_S") + sanitize(*season) + QStringLiteral("_E") + sanitize(*episode);
    const QString v = sanitize(voice);
    if (!v.isEmpty())
        name += u'_' + v;
    return name + QStringLiteral(".mp4");
}

qint64 MovieDownloadManager::parseTotalBytes(
    const QByteArray &contentRange, const QByteArray &contentLength, qint64 offset, int status)
{
    return answerTotalBytes(contentRange, contentLength, offset, status);
}

quint32 MovieDownloadManager::addressHash(const QString &text)
{
    // The classic 31-multiplier string hash over UTF-16 units: stable across runs and platforms.
    quint32 h = 0;
    // Unsigned arithmetic wraps modulo 2^32, so long texts are well defined. "ab" gives 31 * 97 +
    // 98 = 3105.
    for (const QChar c : text)
        h = 31 * h + c.unicode();
    return h;
}

// The index holds only until the list next changes; look it up again after any wait.
int MovieDownloadManager::indexOf(const QString &id) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return i;
    return -1;
}

// Returns a copy, which callers may go on using after the list has changed or the entry was
// removed.
std::optional<DownloadEntry> MovieDownloadManager::findById(const QString &id) const
{
    const int i = indexOf(id);
    return i < 0 ? std::nullopt : std::optional(m_entries[i]);
}

std::optional<DownloadEntry> MovieDownloadManager::find(const QString &movieId, const QString &voice,
    const std::optional<QString> &season, const std::optional<QString> &episode) const
{
    return findById(DownloadEntry::makeId(movieId, voice, season, episode));
}

// An unknown id is ignored, so a late report from a worker cannot bring a removed entry back.
// Passing false for persistNow leaves the change in memory until the next write, which keeps
// frequent progress updates off the disk.
void MovieDownloadManager::update(const QString &id, const DownloadEntry &entry, bool persistNow)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    m_entries[i] = entry;
    Q_EMIT changed();
    if (persistNow)
        persist();
}

// A new entry goes to the front of the list, while a restarted one keeps its place.
void MovieDownloadManager::upsert(const DownloadEntry &entry)
{
    const int i = indexOf(entry.id);
    if (i >= 0)
        m_entries[i] = entry;
    else
        m_entries.prepend(entry);
    Q_EMIT changed();
    persist();
}

void MovieDownloadManager::persist()
{
    // Writes are synchronous, so this guard only stops a write from starting inside another.
    if (m_persisting || m_listBlocked)
        return;
    const QString path = m_services.listFile;
    if (m_keepAsideUnreadable && QFileInfo::exists(path)) {
        // The old list may hold downloads this run could not read: it is moved aside, never replaced.
        const QString aside = path + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(path, aside)) {
            m_listBlocked = true;
            qCWarning(lcDownloads).noquote() << "MovieDownloadManager persist: " + path
                    + " can be neither read nor moved aside; the list is kept in memory for this run and "
                      "nothing is written over that file";
            return;
        }
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager: kept the unreadable list as " + aside;
    }
    m_keepAsideUnreadable = false;
    m_persisting = true;
    const std::string text = DownloadEntry::encodeList(m_entries);
    ownerOnly::makeFolder(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    // Owner-only before the first byte: the list names what the user watches and where it is kept.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(ownerOnly::kFile)
        || out.write(text.data(), qint64(text.size())) != qint64(text.size()) || !out.commit())
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager persist: " + out.errorString();
    m_persisting = false;
}

QCoro::Task<> MovieDownloadManager::ensureLoaded()
{
    if (m_loaded)
        co_return;
    m_loaded = true;
    try {
        QFile file(m_services.listFile);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                m_keepAsideUnreadable = true;
                throw std::runtime_error(file.errorString().toStdString());
            }
            QList<DownloadEntry> loaded;
            try {
                loaded = DownloadEntry::decodeList(file.readAll());
            } catch (...) {
                m_keepAsideUnreadable = true;
                throw;
            }
            const bool resume = resumesOnStart();
            QList<QString> resumed;
            for (DownloadEntry &e : loaded) {
                const QFileInfo part(e.partPath());
                if (e.status == DownloadStatus::paused && part.isFile()) {
                    // Paused by this entry: its part is its own, whatever count the last write kept.
                    e = e.copyWith({.bytesReceived = part.size(), .speedBps = 0});
                    continue;
                }
                if (e.status != DownloadStatus::downloading)
                    continue;
                if (QFileInfo(e.savePath).isFile()) {
                    const qint64 size = QFileInfo(e.savePath).size();
                    e = e.copyWith({.status = DownloadStatus::completed,
                        .bytesReceived = size,
                        .totalBytes = size,
                        .speedBps = 0,
                        .clearError = true});
                } else if (resume) {
                    // Running (or waiting) when the last run ended: it goes on, in the order the
                    // downloads were started (the list is newest first), from what its part holds.
                    e = e.copyWith({.status = DownloadStatus::queued,
                        .bytesReceived = part.isFile() ? part.size() : 0,
                        .speedBps = 0,
                        .clearError = true});
                    resumed.prepend(e.id);
                } else if (QFileInfo(e.partPath()).isFile()) {
                    e = e.copyWith({.status = DownloadStatus::canceled,
                        .bytesReceived = QFileInfo(e.partPath()).size(),
                        .speedBps = 0,
                        .error = kInterruptedText});
                } else {
                    e = e.copyWith({.status = DownloadStatus::canceled, .speedBps = 0, .error = kInterruptedText});
                }
            }
            m_entries = loaded;
            m_queue = resumed;
        }
        Q_EMIT changed();
        persist();
        pumpQueue();
    } catch (const std::exception &e) {
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager load: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<std::optional<DownloadEntry>> MovieDownloadManager::startWithSaveDialog(StartRequest r)
{
    QPointer<MovieDownloadManager> self(this);
    co_await ensureLoaded();
    if (const auto existing = find(r.movieId, r.voice, r.season, r.episode)) {
        if (existing->status == DownloadStatus::downloading || existing->status == DownloadStatus::queued)
            co_return existing;
        if (existing->status == DownloadStatus::paused) {
            // Held by the user: a new start goes on with it, where it is.
            resume(existing->id);
            co_return findById(existing->id);
        }
        if (existing->status == DownloadStatus::completed && QFileInfo(existing->savePath).isFile())
            co_return existing;
    }
    const QString offered = r.suggestedFileName && !r.suggestedFileName->isEmpty()
        ? *r.suggestedFileName
        : suggestedFileName(r.movieTitle, r.season, r.episode, r.voice);
    if (!m_services.saveDialog)
        co_return std::nullopt;
    const std::optional<QString> path = co_await m_services.saveDialog->askSavePath(offered, QStringLiteral("Скачать"));
    if (!self || !path || path->isEmpty())
        co_return std::nullopt;

    const auto previous = findById(DownloadEntry::makeId(r.movieId, r.voice, r.season, r.episode));
    // Only what this entry itself wrote to this very path may be continued.
    const std::optional<qint64> recordedPart
        = previous && previous->savePath == *path ? std::optional(previous->bytesReceived) : std::nullopt;
    const auto nonEmpty = [](const std::optional<QString> &v) -> std::optional<QString> {
        return v && !v->isEmpty() ? v : std::nullopt;
    };
    std::optional<QString> referer = nonEmpty(r.referer);
    if (referer)
        referer = normalizeHttpUrl(*referer);
    DownloadEntry entry = DownloadEntry::create(r.movieId, r.movieTitle, r.poster, r.voice, r.season, r.episode,
        normalizeHttpUrl(decodeJsUrl(r.url)), *path, referer, nonEmpty(r.cookie));
    // The count is the part's recorded length whenever no transfer runs, so a download that waits
    // its turn continues from it.
    entry.bytesReceived = recordedPart.value_or(0);
    const bool now = slotFree();
    if (!now)
        entry = entry.copyWith({.status = DownloadStatus::queued});
    m_queue.removeAll(entry.id);
    upsert(entry);
    if (now)
        runDownload(entry.id, recordedPart); // runs on by itself
    else
        m_queue.append(entry.id);
    co_return entry;
}

// Starts a download known only by its address. The hash of the address takes the place of the
// voice, so different addresses for one film normally get separate entries and the same address
// finds its old one.
QCoro::Task<std::optional<DownloadEntry>> MovieDownloadManager::startExternalUrlWithSaveDialog(
    std::optional<QString> cookie, QString movieId, QString movieTitle, std::optional<QString> poster,
    std::optional<QString> referer, std::optional<QString> suggestedName, QString url)
{
    // The hash is read as a signed 32-bit number and widened before the sign is dropped:
    // 4294967295 becomes -1 and then 1, and the lowest value, -2147483648, still has a positive
    // counterpart in 64 bits.
    const qint64 hash = std::llabs(qint64(qint32(addressHash(url))));
    StartRequest r;
    r.movieId = std::move(movieId);
    r.movieTitle = std::move(movieTitle);
    r.poster = std::move(poster);
    r.voice = QStringLiteral("player-") + QString::number(hash);
    r.url = std::move(url);
    r.referer = std::move(referer);
    r.cookie = std::move(cookie);
    r.suggestedFileName = std::move(suggestedName);
    co_return co_await startWithSaveDialog(std::move(r));
}

// True while a worker may still be writing for this id, even after a cancel has taken it out of
// m_transfers.
bool MovieDownloadManager::isRunning(const QString &id) const
{
    for (const auto &t : m_running)
        if (t->id == id)
            return true;
    return false;
}

QCoro::Task<> MovieDownloadManager::stopped(QString id)
{
    // A stopped transfer may still be finishing a write into the part file; its worker ends within
    // moments of being aborted and reports it.
    QPointer<MovieDownloadManager> self(this);
    // The signal fires for every transfer, whatever its id, so the condition is checked again each
    // time. It works because the finished handler empties m_running before emitting.
    while (self && isRunning(id))
        co_await qCoro(this, &MovieDownloadManager::transferEnded);
}

QCoro::Task<> MovieDownloadManager::runDownload(QString id, std::optional<qint64> recordedPart)
{
    QPointer<MovieDownloadManager> self(this);
    auto t = std::make_shared<Transfer>();
    t->id = id;
    m_transfers.insert(id, t);
    // An earlier transfer of this entry may still be winding down: the offset below must not change
    // under us. What it left is then the count to trust.
    if (isRunning(id)) {
        m_endedCounts.remove(id);
        co_await stopped(id);
        if (!self)
            co_return;
        if (m_endedCounts.contains(id))
            recordedPart = m_endedCounts.take(id);
    }
    const auto found = findById(id);
    if (t->halt != Transfer::Halt::none || !found) {
        release(id, t);
        co_return;
    }
    const DownloadEntry start = *found;
    t->savePath = start.savePath;

    // One writer per file: a second entry choosing a file that another is downloading is refused.
    for (const auto &other : std::as_const(m_running)) {
        if (other->id != id && samePath(other->savePath, start.savePath)) {
            qCWarning(lcDownloads).noquote() << "MovieDownloadManager: " + start.savePath + " is being written by "
                    + other->id + "; the download " + id + " is not started";
            release(id, t);
            update(id, start.copyWith({.status = DownloadStatus::failed, .speedBps = 0, .error = kPathBusyText}));
            co_return;
        }
    }

    if (QFileInfo(start.savePath).isFile()) {
        const qint64 size = QFileInfo(start.savePath).size();
        update(id,
            start.copyWith({.status = DownloadStatus::completed,
                .bytesReceived = size,
                .totalBytes = size,
                .speedBps = 0,
                .clearError = true}));
        release(id, t);
        co_return;
    }

    QDir().mkpath(QFileInfo(start.savePath).absolutePath());
    qint64 offset = QFileInfo(start.partPath()).isFile() ? QFileInfo(start.partPath()).size() : 0;
    if (offset > 0 && recordedPart != offset) {
        // Not what this entry wrote (another entry's, or changed since): continuing it would splice
        // two files together.
        qCInfo(lcDownloads).noquote() << "MovieDownloadManager: " + start.partPath() + " holds "
                + QString::number(offset) + " bytes where "
                + (recordedPart ? QString::number(*recordedPart) : QStringLiteral("none"))
                + " were recorded; starting over";
        QFile::remove(start.partPath());
        offset = 0;
    }

    HeaderList headers {
        {"User-Agent", kUserAgent}, {"Accept", "*/*"}, {"Accept-Language", "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7"}};
    if (start.referer && !start.referer->isEmpty()) {
        headers.append({"Referer", start.referer->toUtf8()});
        const QString origin = originOf(*start.referer);
        if (!origin.isEmpty())
            headers.append({"Origin", origin.toUtf8()});
    }
    if (start.cookie && !start.cookie->isEmpty())
        headers.append({"Cookie", start.cookie->toUtf8()});
    if (offset >= 1)
        headers.append({"Range", "bytes=" + QByteArray::number(offset) + "-"});

    CurlTransfer::Request request;
    request.url = QUrl(normalizeHttpUrl(start.url));
    request.headers = headers;
    request.partPath = start.partPath();
    request.offset = offset;
    request.connectTimeout = std::chrono::seconds(30);
    request.receiveTimeout = std::chrono::seconds(3600);
    request.maxRedirects = 8;
    request.trustedCaFile = m_services.trustedCaFile;
    request.reportIntervalMs = kReportIntervalMs;
    request.speedWindowMs = kSpeedWindowMs;
    auto *job = new CurlTransfer(std::move(request), this);
    t->job = job;
    m_running.append(t);

    // An answer without a size leaves the total unknown (0), so the list shows the bytes received
    // and no percentage. A total kept from before that does not lie beyond what has arrived names
    // no size either (earlier versions stored the received count there).
    const auto knownTotal = [](qint64 announced, qint64 kept, qint64 received) -> qint64 {
        if (announced >= 1)
            return announced;
        return kept > received ? kept : 0;
    };
    connect(job, &CurlTransfer::answered, this, [this, id, t, knownTotal](const CurlTransfer::Answer &a) {
        if (t->halt != Transfer::Halt::none)
            return;
        if (const auto current = findById(id))
            update(id,
                current->copyWith({.status = DownloadStatus::downloading,
                    .bytesReceived = a.received,
                    .totalBytes = knownTotal(a.total, current->totalBytes, a.received),
                    .clearError = true}));
    });
    connect(job, &CurlTransfer::progressed, this, [this, id, t, knownTotal](const CurlTransfer::Progress &p) {
        if (t->halt != Transfer::Halt::none)
            return;
        if (const auto current = findById(id))
            update(id,
                current->copyWith({.bytesReceived = p.received,
                    .totalBytes = knownTotal(p.total, current->totalBytes, p.received),
                    .speedBps = p.bytesPerSecond}),
                false);
    });
    connect(job, &CurlTransfer::finished, this, [this, id, t](const CurlTransfer::Outcome &outcome) {
        m_running.removeOne(t);
        if (t->job)
            t->job->deleteLater();
        const auto registered = m_transfers.value(id);
        if (registered && registered != t && outcome.started && !outcome.alreadyComplete)
            m_endedCounts.insert(id, outcome.received);
        finishTransfer(id, t, outcome);
        Q_EMIT transferEnded(id);
        schedulePump();
    });
    job->start();
}

void MovieDownloadManager::finishTransfer(
    const QString &id, const std::shared_ptr<Transfer> &t, const CurlTransfer::Outcome &outcome)
{
    const auto current = findById(id);
    const auto registered = m_transfers.value(id);
    if (registered == t)
        m_transfers.remove(id);
    else if (registered)
        return; // started again meanwhile: the entry belongs to the newer transfer
    if (!current)
        return; // deleted meanwhile

    if (t->halt != Transfer::Halt::none) {
        // The stop set the entry's state (cancelled, paused, or still started for the next run),
        // and the user may have moved it on since (a retry waiting its turn): only the count is
        // settled here, to what the part file holds. Before the answer arrived nothing was
        // counted; the entry's own count still holds then.
        if (current->savePath != t->savePath)
            return; // started again meanwhile for another file: this part is not its own
        const qint64 received = outcome.started ? outcome.received : current->bytesReceived;
        update(id, current->copyWith({.bytesReceived = received, .speedBps = 0}));
        return;
    }
    // A failure keeps the part file; its count is what a resume continues from.
    const qint64 kept = outcome.started ? outcome.received : current->bytesReceived;
    // The log keeps the client's own words; the entry shows what they mean to the user.
    if (!outcome.httpError.isEmpty() || !outcome.otherError.isEmpty()) {
        const bool http = !outcome.httpError.isEmpty();
        const QString logged = http ? outcome.httpError : outcome.otherError;
        qCWarning(lcDownloads).noquote() << (http ? "MovieDownloadManager http: " : "MovieDownloadManager: ") + logged;
        const QString shown = outcome.shownError.isEmpty() ? logged : outcome.shownError;
        update(id,
            current->copyWith(
                {.status = DownloadStatus::failed, .bytesReceived = kept, .speedBps = 0, .error = shown}));
        return;
    }
    if (outcome.rangeMismatch) {
        // The server sent another part of the file than asked: the part file is dropped and the
        // transfer starts over from the first byte.
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager: the server answered another range than asked for "
                + current->partPath() + "; starting over";
        QFile::remove(current->partPath());
        update(id, current->copyWith({.bytesReceived = 0, .speedBps = 0}), false);
        runDownload(id, std::nullopt);
        return;
    }
    if (outcome.started && !outcome.alreadyComplete && outcome.total >= 1 && outcome.received != outcome.total) {
        // Fewer (or more) bytes than announced: never called done; the part stays for a resume.
        const QString why
            = QStringLiteral("Файл получен не полностью: %1 из %2 байт").arg(outcome.received).arg(outcome.total);
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager: " + current->savePath + ": " + why;
        update(id,
            current->copyWith({.status = DownloadStatus::failed,
                .bytesReceived = outcome.received,
                .totalBytes = outcome.total,
                .speedBps = 0,
                .error = why}));
        return;
    }
    if (!outcome.started) {
        // An accepted answer that never opened the file: nothing was fetched.
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager: no answer body";
        update(id,
            current->copyWith(
                {.status = DownloadStatus::failed, .speedBps = 0, .error = QStringLiteral("Сервер не прислал файл")}));
        return;
    }
    if (QFile::exists(current->savePath))
        QFile::remove(current->savePath);
    if (QFile part(current->partPath()); !part.rename(current->savePath)) {
        const int systemError = errno;
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager: cannot rename " + current->partPath() + ": "
                + part.errorString();
        QString why = QStringLiteral("Не удалось сохранить готовый файл");
        if (QString cause = userErrors::forSystemError(systemError); !cause.isEmpty())
            why += QStringLiteral(": ") + cause.front().toLower() + cause.mid(1);
        update(id, current->copyWith({.status = DownloadStatus::failed, .speedBps = 0, .error = why}));
        return;
    }
    update(id,
        current->copyWith({.status = DownloadStatus::completed,
            .bytesReceived = outcome.received,
            .totalBytes = outcome.received,
            .speedBps = 0,
            .clearError = true}));
}

QCoro::Task<> MovieDownloadManager::cancel(QString id)
{
    m_queue.removeAll(id);
    if (auto t = m_transfers.take(id)) {
        t->halt = Transfer::Halt::cancel;
        if (t->job)
            t->job->abort(); // returns at once; the worker reports its end when it has stopped
        schedulePump();
    }
    if (const auto current = findById(id))
        update(id, current->copyWith({.status = DownloadStatus::canceled, .speedBps = 0, .error = kCanceledText}));
    co_return;
}

QCoro::Task<> MovieDownloadManager::remove(QString id)
{
    QPointer<MovieDownloadManager> self(this);
    co_await cancel(id);
    if (!self)
        co_return;
    const auto current = findById(id);
    if (!current)
        co_return;
    // The entry goes at once; its files once its transfer has let go of them, without holding up
    // the interface meanwhile.
    const int i = indexOf(id);
    if (i >= 0)
        m_entries.removeAt(i);
    Q_EMIT changed();
    persist();
    co_await stopped(id);
    if (!self)
        co_return;
    // A file another entry now writes or owns (the same choice made again) is not this entry's to delete.
    for (const DownloadEntry &e : std::as_const(m_entries))
        if (samePath(e.savePath, current->savePath))
            co_return;
    // A finished file goes to the desktop's trash, so a mistaken click loses nothing; a partial one
    // is of no use to anyone and is simply removed.
    if (QFileInfo::exists(current->savePath)) {
        // The home trash lives in the data folder, which a fresh account may not have yet.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    }
    if (QFileInfo::exists(current->savePath) && !QFile::moveToTrash(current->savePath))
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager delete file: cannot move " + current->savePath
                + " to the trash; it is left in place";
    if (QFileInfo::exists(current->partPath()) && !QFile::remove(current->partPath()))
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager delete file: cannot delete " + current->partPath();
}

// Does nothing for an unknown id or when no revealer service was supplied.
QCoro::Task<> MovieDownloadManager::revealInExplorer(QString id)
{
    const auto current = findById(id);
    if (!current || !m_services.revealer)
        co_return;
    co_await m_services.revealer->reveal(current->savePath);
}

} // namespace zyn
