/*
 * Starts an httplib TLS server on its own thread and keeps a copy of each request that reaches its
 * routing step. A test constructs the server, adds its routes through server(), calls start(), and
 * only then uses port(), host() or baseUrl(). Worker threads append to the request list while the
 * test thread reads it, so both sides go through one mutex.
 */
#pragma once

// A small HTTPS server on 127.0.0.1 for tests that need to see exactly what a client sends or to
// misbehave on purpose. Its certificate is made with the openssl command in a temporary folder.
#include <httplib.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct RecordedRequest
{
    std::string method;
    std::string path; // without the query
    std::string target; // path and query as sent
    httplib::Headers headers;
    std::string body;

    [[nodiscard]] bool hasHeader(const char *name) const { return headers.find(name) != headers.end(); }
    // Gives an empty string both for a missing header and for an empty one; hasHeader() tells them
    // apart.
    [[nodiscard]] std::string header(const char *name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class TlsTestServer
{
public:
    TlsTestServer()
    {
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openssl.setStandardOutputFile(QProcess::nullDevice());
        // The key is left without a passphrase so the server can load it unattended. The address
        // is in subjectAltName because baseUrl() connects by IP, which clients match against that
        // list.
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            qFatal("openssl could not make a test certificate");
        m_certFile = cert;
        m_server = std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
        // Recorded before routing, so a request is on the list before its answer leaves.
        m_server->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back({req.method, req.path, req.target, req.headers, req.body});
            // Unhandled lets the request go on to the test's own routes.
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~TlsTestServer() { stop(); }

    httplib::SSLServer &server() { return *m_server; }

    void start()
    {
        // Binding happens on the calling thread, so the port the system picked is known before the
        // listener starts.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // Waits until the server accepts connections; httplib's stop() has no effect on a server
        // that is not running yet.
        while (!m_server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop()
    {
        // Makes a second stop(), or one without start(), do nothing.
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    [[nodiscard]] QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    [[nodiscard]] QString certFile() const { return m_certFile; }

    std::vector<RecordedRequest> requests()
    {
        // Returns a copy, so the caller can go through it while new requests arrive.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    void clearRequests()
    {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }

private:
    QTemporaryDir m_dir;
    QString m_certFile;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    // Stays 0 until start().
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};
