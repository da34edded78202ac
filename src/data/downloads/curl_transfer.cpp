#include "data/downloads/curl_transfer.h"

#include "core/logging.h"
#include "core/user_errors.h"
#include "data/downloads/http_answer_head.h"
#include "data/downloads/movie_download_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QSslCertificate>
#include <QStorageInfo>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace zyn {

namespace {

// Longest wait between two looks at the abort flag when nothing wakes the worker. An abort wakes it
// at once; this only bounds a lost wake-up.
constexpr int kPollMs = 1000;
// libcurl's read buffer. Over TLS a read yields one record (16 KiB) at most; plain HTTP benefits.
constexpr long kBufferBytes = 256 * 1024;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The certificates a download trusts: the system's, which libcurl reads from its own bundle and
// folder, plus those of `trustedCaFile` - the same trust the app's other clients have. Empty when
// nothing is added, so libcurl keeps its defaults. Read once per file.
QByteArray caBundleWith(const QString &trustedCaFile, CURL *easy)
{
    if (trustedCaFile.isEmpty())
        return {};
    static std::mutex mutex;
    static QHash<QString, QByteArray> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.constFind(trustedCaFile); it != cache.constEnd())
        return *it;
    QByteArray bundle;
    const char *systemBundle = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
        QFile f(QString::fromLocal8Bit(systemBundle));
        if (f.open(QIODevice::ReadOnly))
            bundle = f.readAll() + '\n';
    }
    // Only well-formed certificates go in: a broken file adds nothing rather than breaking TLS.
    const auto extra = QSslCertificate::fromPath(trustedCaFile, QSsl::Pem);
    if (extra.isEmpty())
        qCWarning(lcDownloads).noquote() << "MovieDownloadManager: no certificate could be read from " + trustedCaFile;
    for (const QSslCertificate &c : extra)
        bundle += c.toPem();
    cache.insert(trustedCaFile, bundle);
    return bundle;
}

// A header value that could end the line would let outside text (a page's cookie, say) add headers.
QByteArray headerLine(const QByteArray &name, QByteArray value)
{
    value.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return name + ": " + value;
}

} // namespace

struct CurlTransfer::Control
{
    std::atomic<bool> aborted {false};
    std::mutex mutex;
    CURLM *multi = nullptr; // set while the worker runs, so an abort can wake it
};

// Everything the worker thread touches while the transfer runs; it lives on that thread's stack.
struct CurlTransfer::Worker
{
    CurlTransfer *owner;
    const Request &request;
    Control &control;
    const QElapsedTimer &clock;

    // The answer being read (reset at each status line: redirects and interim answers come first).
    HttpAnswerHead head;

    Outcome outcome;
    qint64 total = -1;
    QFile part;
    qint64 windowStart = 0;
    qint64 windowBytes = 0;
    qint64 lastReport = 0;
    double bytesPerSecond = 0;
    char errorText[CURL_ERROR_SIZE] = {};

    template<typename F> void post(F &&f)
    {
        // The owner joins this thread before it goes, so it is alive here; an event still queued
        // when it goes is dropped with it.
        QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::QueuedConnection);
    }

    bool onHeaderLine(QByteArrayView line);
    bool onHeadersEnd();
    bool onBody(const char *data, qint64 size);
    // What the part file's disk has free for this user; -1 when it cannot be told.
    [[nodiscard]] qint64 freeBytes() const;
    // Whether the rest of a file of known size fits on the disk; when it does not, the outcome
    // says so and nothing is written.
    bool enoughSpaceFor(bool append);
};

bool CurlTransfer::Worker::onHeaderLine(QByteArrayView raw)
{
    return head.feed(raw) == HttpAnswerHead::Line::end ? onHeadersEnd() : true;
}

bool CurlTransfer::Worker::onHeadersEnd()
{
    if (outcome.started)
        return true; // trailers after a chunked body
    const int status = head.status;
    if (status < 200)
        return true; // an interim answer; the real one follows
    if (status >= 300 && status < 400 && head.redirects)
        return true; // followed by libcurl, which also enforces the redirect limit
    const auto statusText = [this, status] {
        return QStringLiteral("HTTP %1%2")
            .arg(status)
            .arg(head.reason.isEmpty() ? QString() : u' ' + QString::fromLatin1(head.reason));
    };
    if (status == 416 && request.offset > 0 && contentRangeTotal(head.contentRange) == request.offset) {
        // Nothing lies beyond the part file: it already is the whole file.
        outcome.alreadyComplete = true;
        outcome.started = true;
        outcome.received = request.offset;
        outcome.total = request.offset;
        return false;
    }
    if (status >= 400 || (status != 200 && status != 206)) {
        // Only 200 and 206 carry the file; a 204 or the like would leave an empty file called done.
        outcome.httpError = statusText();
        outcome.shownError = userErrors::forHttpStatus(status);
        return false;
    }
    // A 206 is appended only when it continues exactly where the part file ends.
    if (status == 206 && contentRangeStart(head.contentRange) != request.offset) {
        if (request.offset > 0) {
            outcome.rangeMismatch = true;
        } else {
            outcome.httpError = statusText() + QStringLiteral(" for another range than asked: ")
                + QString::fromLatin1(head.contentRange);
            outcome.shownError = QStringLiteral("Сервер прислал не ту часть файла");
        }
        return false;
    }
    total = answerTotalBytes(head.contentRange, head.contentLength, request.offset, status);
    outcome.total = total;
    const bool append = status == 206 && request.offset > 0;
    if (!enoughSpaceFor(append)) // the part file is left as it is
        return false;
    if (!append && request.offset > 0 && status == 200)
        QFile::remove(request.partPath);
    part.setFileName(request.partPath);
    if (!part.open(append ? QIODevice::Append | QIODevice::Unbuffered
                          : QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        const int systemError = errno;
        outcome.otherError = part.errorString();
        outcome.shownError = userErrors::forFile(part.error(), systemError);
        return false;
    }
    outcome.started = true;
    outcome.received = append ? request.offset : 0;
    post([o = owner, a = Answer {status, total, outcome.received}] { Q_EMIT o->answered(a); });
    return true;
}

qint64 CurlTransfer::Worker::freeBytes() const
{
    const QStorageInfo disk(QFileInfo(request.partPath).absolutePath());
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

bool CurlTransfer::Worker::enoughSpaceFor(bool append)
{
    if (total < 1)
        return true; // nothing to go by; a full disk shows when a write fails
    const qint64 start = append ? request.offset : 0;
    const qint64 needed = std::max<qint64>(0, total - start);
    qint64 free = freeBytes();
    if (free < 0)
        return true;
    // Starting over frees what the old part file holds.
    if (!append && QFileInfo::exists(request.partPath))
        free += QFileInfo(request.partPath).size();
    if (free >= needed)
        return true;
    outcome.otherError = QStringLiteral("not enough space for %1: %2 bytes free, %3 bytes needed")
                             .arg(request.partPath)
                             .arg(free)
                             .arg(needed);
    outcome.shownError = userErrors::diskFull(free, needed);
    return false;
}

bool CurlTransfer::Worker::onBody(const char *data, qint64 size)
{
    if (control.aborted.load(std::memory_order_relaxed))
        return false; // the chunk is not written
    if (!outcome.started)
        return true; // the body of an answer that is not kept
    if (part.write(data, size) != size) {
        const int systemError = errno;
        // What did reach the file (a full disk takes part of a chunk) is kept and counted, so the
        // part and its count agree and a later resume continues from its end.
        if (const qint64 inFile = part.size(); inFile >= outcome.received)
            outcome.received = inFile;
        // A short write sets no file error of its own; the system's word says what happened.
        outcome.otherError = part.error() != QFileDevice::NoError
            ? part.errorString()
            : (systemError != 0 ? qt_error_string(systemError) : QStringLiteral("short write"));
        const bool diskFull = systemError == ENOSPC || systemError == EDQUOT
            || (systemError == 0 && part.error() == QFileDevice::ResourceError);
        if (diskFull)
            outcome.shownError = userErrors::diskFull(
                freeBytes(), total >= 1 ? std::max<qint64>(0, total - outcome.received) : qint64(-1));
        else
            outcome.shownError = userErrors::forFile(part.error(), systemError);
        return false;
    }
    outcome.received += size;
    windowBytes += size;
    const qint64 now = clock.elapsed();
    if (now - windowStart >= request.speedWindowMs) {
        bytesPerSecond = double(windowBytes) * 1000.0 / double(now - windowStart);
        windowBytes = 0;
        windowStart = now;
    }
    if (now - lastReport >= request.reportIntervalMs) {
        lastReport = now;
        post([o = owner, p = Progress {outcome.received, total, bytesPerSecond}] { Q_EMIT o->progressed(p); });
    }
    return true;
}

CurlTransfer::CurlTransfer(Request request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_control(std::make_shared<Control>())
{
    initCurlOnce();
    m_clock.start();
}

CurlTransfer::~CurlTransfer()
{
    abort();
    wait();
}

void CurlTransfer::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void CurlTransfer::abort()
{
    m_control->aborted = true;
    std::lock_guard lock(m_control->mutex);
    if (m_control->multi)
        curl_multi_wakeup(m_control->multi);
}

void CurlTransfer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CurlTransfer::run()
{
    Worker w {this, m_request, *m_control, m_clock};
    CURL *easy = curl_easy_init();
    CURLM *multi = curl_multi_init();
    curl_slist *headers = nullptr;
    if (!easy || !multi) {
        w.outcome.httpError = QStringLiteral("the HTTP client could not start");
        w.outcome.shownError = QStringLiteral("Не удалось начать загрузку");
    } else {
        for (const auto &[name, value] : m_request.headers)
            headers = curl_slist_append(headers, headerLine(name, value).constData());
        const QByteArray url = m_request.url.toEncoded();
        const bool secure = m_request.url.scheme() == u"https";
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(m_request.maxRedirects));
        // Redirects never lead from https to plain http.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_request.connectTimeout.count()));
        // The receive time-out is a silence: under one byte a second for that long.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
            long(std::chrono::duration_cast<std::chrono::seconds>(m_request.receiveTimeout).count()));
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
        // An abort does not wait for a name lookup still running.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
        // Like the app's other clients: no proxy unless the app sets one, whatever the environment says.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        const QByteArray cas = caBundleWith(m_request.trustedCaFile, easy);
        if (!cas.isEmpty()) {
            curl_blob blob {const_cast<char *>(cas.constData()), size_t(cas.size()), CURL_BLOB_COPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferBytes);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, w.errorText);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &w);
        curl_easy_setopt(
            easy, CURLOPT_HEADERFUNCTION, +[](char *data, size_t, size_t n, void *self) -> size_t {
                return static_cast<Worker *>(self)->onHeaderLine(QByteArrayView(data, qsizetype(n))) ? n : 0;
            });
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &w);
        curl_easy_setopt(
            easy, CURLOPT_WRITEFUNCTION, +[](char *data, size_t, size_t n, void *self) -> size_t {
                return static_cast<Worker *>(self)->onBody(data, qint64(n)) ? n : 0;
            });

        curl_multi_add_handle(multi, easy);
        {
            std::lock_guard lock(m_control->mutex);
            m_control->multi = multi;
        }
        int running = 1;
        while (!m_control->aborted.load()) {
            if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0)
                break;
            if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK)
                break;
        }
        CURLcode result = CURLE_OK;
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE)
                result = msg->data.result;
        if (running != 0 && !m_control->aborted.load())
            result = CURLE_FAILED_INIT; // the loop broke off without an answer
        if (result != CURLE_OK && w.outcome.httpError.isEmpty() && w.outcome.otherError.isEmpty()
            && !w.outcome.alreadyComplete && !w.outcome.rangeMismatch) {
            w.outcome.httpError = QString::fromUtf8(w.errorText[0] ? w.errorText : curl_easy_strerror(result));
            w.outcome.shownError = userErrors::forCurl(result);
        }
        {
            std::lock_guard lock(m_control->mutex);
            m_control->multi = nullptr;
        }
        curl_multi_remove_handle(multi, easy);
    }
    if (easy)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    if (w.part.isOpen())
        w.part.close();
    w.outcome.aborted = m_control->aborted.load();
    w.post([o = this, outcome = w.outcome] { Q_EMIT o->finished(outcome); });
}

} // namespace zyn
