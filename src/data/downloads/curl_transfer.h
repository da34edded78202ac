#pragma once

#include "data/api/http_client.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <thread>

namespace zyn {

// One download's HTTP GET, run by libcurl on a worker thread of its own that writes the body
// straight into the part file. The UI thread only hears about it: the accepted answer, progress at
// most every report interval, and the end. Signals are emitted on the thread that owns the object.
//
// Lifetime: abort() returns at once and the worker stops within moments (it is woken, not polled);
// wait() blocks until the worker has ended and closed the file; the destructor does both, so nothing
// is delivered to anyone once the object is gone.
class CurlTransfer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QUrl url;
        HeaderList headers; // sent as given, in this order
        QString partPath;
        qint64 offset = 0; // the part file's length when a range was asked for
        std::chrono::milliseconds connectTimeout {30000};
        std::chrono::milliseconds receiveTimeout {3600000}; // longest silence while receiving
        int maxRedirects = 8;
        QString trustedCaFile; // trusted besides the system's certificates
        qint64 reportIntervalMs = 250;
        qint64 speedWindowMs = 500;
    };

    // An answer with an accepted status: the part file is open and `received` bytes are in it.
    struct Answer
    {
        int status = 0;
        qint64 total = -1;
        qint64 received = 0;
    };

    struct Progress
    {
        qint64 received = 0;
        qint64 total = -1;
        double bytesPerSecond = 0;
    };

    struct Outcome
    {
        bool started = false; // an answer was accepted and the file opened
        bool aborted = false;
        // The server said the part file already holds the whole file (416 with its length).
        bool alreadyComplete = false;
        // A 206 answer for another range than asked: the part file cannot be continued.
        bool rangeMismatch = false;
        qint64 received = 0;
        qint64 total = -1; // the total size the answer announced, -1 when unknown
        QString httpError; // the client's failure: connection, time-out, refused status, TLS
        QString otherError; // a local failure (the part file)
        QString shownError; // either failure as the user reads it (Russian); the two above are logged
    };

    explicit CurlTransfer(Request request, QObject *parent = nullptr);
    ~CurlTransfer() override;

    void start();
    void abort();
    void wait();

Q_SIGNALS:
    void answered(const zyn::CurlTransfer::Answer &answer);
    void progressed(const zyn::CurlTransfer::Progress &progress);
    void finished(const zyn::CurlTransfer::Outcome &outcome);

private:
    struct Worker;
    struct Control;

    void run();

    Request m_request;
    QElapsedTimer m_clock; // started with the object: the speed sample's creation time
    std::shared_ptr<Control> m_control;
    std::thread m_thread;
};

} // namespace zyn
