#pragma once

// A plain-HTTP server on 127.0.0.1 that records every request it gets, for tests that show what a
// client would send readable on the network (nothing, when it keeps to https).
#include "tls_test_server.h"

class PlainTestServer
{
public:
    PlainTestServer()
    {
        m_server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back({req.method, req.path, req.target, req.headers, req.body});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Whatever is asked, an empty catalogue page: a client that came this far would go on.
        m_server.Get(".*", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"items":[],"next_page":null})", "application/json");
        });
    }
    ~PlainTestServer() { stop(); }
    PlainTestServer(const PlainTestServer &) = delete;
    PlainTestServer &operator=(const PlainTestServer &) = delete;

    void start()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop()
    {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    std::vector<RecordedRequest> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    void clearRequests()
    {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};
