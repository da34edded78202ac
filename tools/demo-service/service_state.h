#pragma once

// Shared by the route files of the stand-in; not part of its public interface.

#include "accounts.h"
#include "catalogue.h"
#include "catalogue_json.h"
#include "demo_service.h"
#include "faults.h"
#include "hosts.h"
#include "images.h"
#include "tls_cert.h"

#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace zyn::demo {

struct Media
{
    std::shared_ptr<const std::string> mp4; // 8 s: trailers, the advertisement, every download
    std::shared_ptr<const std::string> longMp4; // 10 min: what film and episode pages play
    std::vector<std::shared_ptr<const std::string>> segments; // the looped HLS segments, in order
    int segmentMs = 2000;
    std::shared_ptr<const std::string> noneWebp;
};

struct ServiceState
{
    Options options;
    Hosts hosts;
    Catalogue catalogue;
    CertificateFiles certs;
    Media media;
    std::shared_ptr<const std::string> hlsJs;
    Accounts accounts;
    Faults faults;
    RequestLog log;
    ImageCache images;

    std::mutex mutex; // guards the members below
    std::map<int, ZynScore> scores;
    std::map<int, std::vector<Comment>> addedComments;
    std::map<int, std::map<int, int>> accountVotes; // title → account → vote
    UpdateOffer update;
    std::string nextPageBase; // see DemoService::setNextPageBase
    std::set<std::string> downloadCookies;
    uint64_t cookieCounter = 0;

    std::atomic<bool> stopping {false};
    std::vector<std::unique_ptr<httplib::SSLServer>> servers;
    std::vector<std::thread> threads;
};

// Answers with JSON (the service's error bodies are {"detail": text}).
void sendJson(httplib::Response &res, const Json &j, int status = 200);
void sendError(httplib::Response &res, int status, const std::string &detail);
void sendHtml(httplib::Response &res, const std::string &html, int status = 200);

// Serves `total` bytes that `produce(offset, length, out)` appends to `out`, honouring a single
// byte range (206 with Content-Range, 416 when it cannot be met) and the fault of this request
// (ignore Range, drop after N bytes, trickle). Bodies are streamed, never held whole.
using ByteProducer = std::function<void(uint64_t offset, size_t length, std::string &out)>;
void sendBytes(const httplib::Request &req, httplib::Response &res, ServiceState &st, uint64_t total,
    const std::string &contentType, ByteProducer produce);
void sendShared(const httplib::Request &req, httplib::Response &res, ServiceState &st,
    std::shared_ptr<const std::string> data, const std::string &contentType);

// Sleeps in small steps; false when the service is stopping.
bool sleepUnlessStopping(ServiceState &st, long long ms);

// The current local time as "YYYY-MM-DD HH:MM".
std::string nowText();

void registerApiRoutes(httplib::Server &srv, ServiceState &st);
void registerAccountRoutes(httplib::Server &srv, ServiceState &st);
void registerAdminRoutes(httplib::Server &srv, ServiceState &st);
void registerPlayerLinksRoutes(httplib::Server &srv, ServiceState &st);
void registerMainSiteRoutes(httplib::Server &srv, ServiceState &st);
void registerGuideRoutes(httplib::Server &srv, ServiceState &st);
void registerVideoHostRoutes(httplib::Server &srv, ServiceState &st);
void registerPartnerRoutes(httplib::Server &srv, ServiceState &st);
void registerDownloadRoutes(httplib::Server &srv, ServiceState &st);
void registerCdnRoutes(httplib::Server &srv, ServiceState &st);
void registerTvRoutes(httplib::Server &srv, ServiceState &st);

} // namespace zyn::demo
