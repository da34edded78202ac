/*
 * Runs the demo service as a set of HTTPS servers, one per role, each on its own local address and
 * all on one port. start loads the media, hls.js, certificates and catalogue, binds all the
 * servers, registers their routes and gives each a listening thread; stop undoes this. A request
 * first meets the pre-routing handler, which picks a fault into the thread-local t_fault, then its
 * route, then the post-routing handler, which logs it. Bodies go out through writeWithFault, so
 * that a fault can cut or slow them. Settings that change while the servers run are guarded by the
 * state's mutex.
 */
#include "demo_service.h"

#include "service_state.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

// The vendored hls.js of this checkout (generated demo_paths.cpp).
extern const char *const kDemoHlsJsPath;

namespace zyn::demo {

namespace {

// The media folder version; scripts/demo-media.sh writes the same one.
constexpr const char *kMediaVersion = "v2";

// The fault picked for the request this thread is answering (a request is answered on one thread
// from routing to the last body byte).
thread_local std::optional<FaultRule> t_fault;

// Reads in binary mode so the bytes stay exact. An empty file counts as success, which is why
// start tests hls.js for emptiness itself.
bool readFile(const std::string &path, std::string *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

// The first source that is set wins: the option, ZYN_DEMO_MEDIA_DIR, then a versioned folder under
// the user's cache. An environment variable that is set but empty counts as unset. With just
// HOME=/home/u the result is /home/u/.cache/zyn-demo-media/v2.
std::string mediaFolder(const Options &o)
{
    if (!o.mediaDir.empty())
        return o.mediaDir;
    if (const char *env = std::getenv("ZYN_DEMO_MEDIA_DIR"); env && *env)
        return env;
    std::string cache;
    if (const char *xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        cache = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        cache = std::string(home) + "/.cache";
    return cache + "/zyn-demo-media/" + kMediaVersion;
}

// Keeps everything in memory as shared strings, so replies can stream a file without copying it
// whole. Segments are stored in playlist order, and their names are taken relative to the hls
// folder.
bool loadMedia(const std::string &dir, Media *media, std::string *error)
{
    const std::string hint = " (run scripts/demo-media.sh, or point ZYN_DEMO_MEDIA_DIR at its output)";
    std::string mp4, longMp4, webp, playlist;
    if (!readFile(dir + "/sample.mp4", &mp4) || !readFile(dir + "/long.mp4", &longMp4)
        || !readFile(dir + "/none.webp", &webp) || !readFile(dir + "/hls/index.m3u8", &playlist)) {
        *error = "demo media not found in " + dir + hint;
        return false;
    }
    media->mp4 = std::make_shared<const std::string>(std::move(mp4));
    media->longMp4 = std::make_shared<const std::string>(std::move(longMp4));
    media->noneWebp = std::make_shared<const std::string>(std::move(webp));
    std::istringstream lines(playlist);
    std::string line;
    double firstDuration = 0;
    while (std::getline(lines, line)) {
        // getline leaves the carriage return of a CRLF playlist on the line, and it would become
        // part of the segment's file name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The number starts after the 8 characters of "#EXTINF:", and atof stops at the comma, so
        // "#EXTINF:4.004," gives 4.004. The first positive duration is kept and later ones are
        // ignored.
        if (line.rfind("#EXTINF:", 0) == 0 && firstDuration == 0)
            firstDuration = std::atof(line.c_str() + 8);
        if (line.empty() || line[0] == '#')
            continue;
        std::string seg;
        if (!readFile(dir + "/hls/" + line, &seg)) {
            *error = "HLS segment " + line + " missing in " + dir + hint;
            return false;
        }
        media->segments.push_back(std::make_shared<const std::string>(std::move(seg)));
    }
    if (media->segments.size() < 3 || firstDuration <= 0) {
        *error = "the HLS playlist in " + dir + " has too few segments" + hint;
        return false;
    }
    // The first segment's length stands for all of them, rounded to whole milliseconds: 4.004 s
    // gives 4004.
    media->segmentMs = static_cast<int>(firstDuration * 1000 + 0.5);
    return true;
}

// Builds the text form used by a script tag's integrity attribute: the algorithm name, a dash and
// the Base64 digest.
std::string sriSha384(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha384(), nullptr);
    // A SHA-384 digest has 48 bytes, so this makes 4 * 16 + 1 = 65 characters. The extra one is
    // for the zero byte that EVP_EncodeBlock writes at the end but does not count in its result of
    // 64, to which the string is then cut.
    std::string b64(4 * ((len + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(b64.data()), digest, static_cast<int>(len));
    b64.resize(static_cast<size_t>(n));
    return "sha384-" + b64;
}

// Writes `len` bytes of a body, obeying the fault's drop point and trickle rate. False stops the
// body (the connection is then closed).
bool writeWithFault(ServiceState &st, httplib::DataSink &sink, const char *data, size_t len, uint64_t sentBefore,
    const std::optional<FaultRule> &fault)
{
    // sentBefore counts from the start of this body, not of the file. With a drop point of 1000,
    // 900 bytes sent and 300 offered, 100 go out; the next call finds the limit reached and
    // returns false.
    if (fault && fault->dropAfterBytes >= 0) {
        const auto limit = static_cast<uint64_t>(fault->dropAfterBytes);
        if (sentBefore >= limit)
            return false;
        len = static_cast<size_t>(std::min<uint64_t>(len, limit - sentBefore));
    }
    // Twenty slices a second make up the rate: 1000 bytes per second gives 50 bytes each. Integer
    // division would give 0 below 20 bytes per second, and the loop would never advance, so a
    // slice has at least one byte.
    if (fault && fault->trickleBytesPerSecond > 0) {
        // A slice every 50 ms.
        const size_t slice = static_cast<size_t>(std::max<long long>(1, fault->trickleBytesPerSecond / 20));
        for (size_t done = 0; done < len;) {
            const size_t n = std::min(slice, len - done);
            if (!sink.is_writable() || !sink.write(data + done, n))
                return false;
            done += n;
            // The pause watches the stopping flag, so a slow body does not hold up stop(), which
            // joins the server threads.
            if (!sleepUnlessStopping(st, 50))
                return false;
        }
        return true;
    }
    return sink.write(data, len);
}

} // namespace

// The splitmix64 mixing step applied to the block number. It keeps no state, so the block at any
// offset can be made without the ones before it and always has the same value. The + 1 keeps block
// 0 from giving 0, as zero passes through all the steps unchanged.
uint64_t blobBlock(uint64_t block)
{
    uint64_t z = (block + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void sendJson(httplib::Response &res, const Json &j, int status)
{
    res.status = status;
    // Compact output with letters outside ASCII left as UTF-8. The replace handler puts a
    // replacement character for invalid UTF-8, where the default would throw, for instance on a
    // request text echoed back.
    res.set_content(j.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendError(httplib::Response &res, int status, const std::string &detail)
{
    sendJson(res, Json {{"detail", detail}}, status);
}

void sendHtml(httplib::Response &res, const std::string &html, int status)
{
    res.status = status;
    res.set_content(html, "text/html; charset=utf-8");
}

// Sleeps in steps of at most 20 ms and looks at the flag between them, so a long delay ends soon
// after stop() sets it. False means the service is stopping and the caller should give up its
// work; a zero or negative time just reports the flag.
bool sleepUnlessStopping(ServiceState &st, long long ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (st.stopping)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(20), end - std::chrono::steady_clock::now()));
    }
    return !st.stopping;
}

// Local time to the minute. localtime_r fills the caller's own struct, so server threads do not
// share the static buffer of localtime.
std::string nowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// Sends `total` bytes that `produce` makes on demand, working out status, range and headers itself
// so that faults can bend each of them. It handles a single range; a request with several gets the
// whole body with 200. `produce` appends the bytes at the given offset to the string and is called
// after this function has returned, so whatever it captures must live on.
void sendBytes(const httplib::Request &req, httplib::Response &res, ServiceState &st, uint64_t total,
    const std::string &contentType, ByteProducer produce)
{
    // Copied into the body callbacks below, which run after the handler has returned.
    const std::optional<FaultRule> fault = t_fault;
    const bool ignoreRange = fault && fault->ignoreRange;
    uint64_t start = 0;
    uint64_t length = total;
    res.status = 200;
    if (!ignoreRange && req.ranges.size() == 1) {
        const auto [first, last] = req.ranges.front();
        bool ok = total > 0;
        // The library marks an open side of a range with -1. With a total of 1000, "-100" arrives
        // as first -1 and last 100 and gives start 900. A count above the total gives the whole
        // body, and a count of 0 is refused.
        if (ok && first < 0) { // the last N bytes
            ok = last > 0;
            length = std::min<uint64_t>(static_cast<uint64_t>(std::max<ssize_t>(last, 0)), total);
            start = total - length;
        } else if (ok) {
            // With a total of 1000, "200-299" gives start 200 and length 100, and "900-" or an end
            // past the last byte runs to 999. A start of 1000 or more, or an end before the start,
            // becomes 416.
            start = static_cast<uint64_t>(first);
            const uint64_t end
                = last < 0 || static_cast<uint64_t>(last) >= total ? total - 1 : static_cast<uint64_t>(last);
            ok = start < total && start <= end;
            length = ok ? end - start + 1 : 0;
        }
        // The 416 reply names the real size. The ranges are cleared here too, because this path
        // returns before the common clearing below.
        if (!ok) {
            const_cast<httplib::Request &>(req).ranges.clear();
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(total));
            res.set_content("", contentType);
            return;
        }
        // A shift of 50 on a start of 200 gives 250, and the body then runs to the end whatever
        // end was asked for. The clamp keeps the start on an existing byte.
        if (fault && fault->rangeShift != 0) {
            // Another part than asked, told truthfully: the client must notice it does not fit.
            const long long shifted = std::clamp<long long>(
                static_cast<long long>(start) + fault->rangeShift, 0, static_cast<long long>(total) - 1);
            start = static_cast<uint64_t>(shifted);
            length = total - start;
        }
        res.status = 206;
    }
    const bool noLength = fault && fault->noLength;
    // A false total puts a Content-Range even on a 200 reply. When the fault also hides the
    // length, the asterisk wins over the claimed number.
    if (res.status == 206 || (fault && fault->claimTotal >= 0)) {
        const uint64_t announced = fault && fault->claimTotal >= 0 ? static_cast<uint64_t>(fault->claimTotal) : total;
        res.set_header("Content-Range",
            "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) + "/"
                + (noLength ? std::string("*") : std::to_string(announced)));
    }
    // The range is answered here; the library must not cut the body a second time.
    const_cast<httplib::Request &>(req).ranges.clear();
    // A server that plays at ignoring ranges must not announce that it supports them.
    if (!ignoreRange)
        res.set_header("Accept-Ranges", "bytes");
    if (length == 0) {
        res.set_content("", contentType);
        return;
    }
    ServiceState *state = &st;
    if (noLength) {
        // Chunked: the client learns the size only by reaching the end.
        res.set_chunked_content_provider(
            contentType, [state, start, length, produce, fault](size_t offset, httplib::DataSink &sink) {
                // A chunked body has no known end for the library, so done() has to be called;
                // without it the callback would be asked again and again.
                if (offset >= length) {
                    sink.done();
                    return true;
                }
                std::string chunk;
                produce(start + offset, static_cast<size_t>(std::min<uint64_t>(length - offset, 64 * 1024)), chunk);
                if (!writeWithFault(*state, sink, chunk.data(), chunk.size(), offset, fault))
                    return false;
                if (offset + chunk.size() >= length)
                    sink.done();
                return true;
            });
        return;
    }
    // The library calls this until `length` bytes are out, with offsets that count from the start
    // of the body, hence start + offset for the data. Each call makes at most 64 KiB, so a very
    // large body never sits in memory whole.
    res.set_content_provider(static_cast<size_t>(length), contentType,
        [state, start, produce, fault](size_t offset, size_t len, httplib::DataSink &sink) {
            std::string chunk;
            produce(start + offset, std::min<size_t>(len, 64 * 1024), chunk);
            return writeWithFault(*state, sink, chunk.data(), chunk.size(), offset, fault);
        });
}

// The callback holds its own share of the data, which keeps the bytes alive until the last one is
// sent.
void sendShared(const httplib::Request &req, httplib::Response &res, ServiceState &st,
    std::shared_ptr<const std::string> data, const std::string &contentType)
{
    const uint64_t total = data->size();
    sendBytes(req, res, st, total, contentType,
        [data](uint64_t offset, size_t len, std::string &out) { out.append(*data, static_cast<size_t>(offset), len); });
}

DemoService::DemoService(Options options)
    : m_state(std::make_unique<ServiceState>())
{
    m_state->options = std::move(options);
    // A working copy: setUpdateOffer changes this one and leaves the options as they were given.
    m_state->update = m_state->options.update;
}

DemoService::~DemoService()
{
    stop();
}

// Everything that handlers read without a lock is filled in before the first thread starts: media,
// hls.js, certificates, catalogue, port and routes. `error` may be null.
bool DemoService::start(std::string *error)
{
    ServiceState &st = *m_state;
    std::string err;
    // Goes through stop() so that a failure leaves no thread or bound server behind.
    auto fail = [&](const std::string &msg) {
        if (error)
            *error = msg;
        stop();
        return false;
    };
    if (!st.servers.empty())
        return fail("already started");
    if (!loadMedia(mediaFolder(st.options), &st.media, &err))
        return fail(err);
    const std::string hlsPath = st.options.hlsJsPath.empty() ? std::string(kDemoHlsJsPath) : st.options.hlsJsPath;
    std::string hls;
    if (!readFile(hlsPath, &hls) || hls.empty())
        return fail("cannot read hls.js from " + hlsPath);
    st.hlsJs = std::make_shared<const std::string>(std::move(hls));
    if (st.options.certDir.empty())
        return fail("no certificate folder given");
    // The certificates are asked for with the address of every role, since the servers below are
    // bound to those addresses, and for localhost as well.
    std::vector<std::string> ips;
    for (Role r : allRoles())
        ips.push_back(Hosts::address(r));
    if (!ensureCertificates(st.options.certDir, ips, {"localhost"}, &st.certs, &err))
        return fail(err);
    st.catalogue = generateCatalogue(st.options.seed, st.options.titleCount);
    // An earlier stop() leaves the flag set, and with it every delay and trickled body would end
    // at once.
    st.stopping = false;

    // One port for every address: take a free one on the first address, then claim it on the others.
    for (int attempt = 0; attempt < 25 && st.servers.empty(); ++attempt) {
        std::vector<std::unique_ptr<httplib::SSLServer>> servers;
        int port = st.options.port;
        bool ok = true;
        for (Role role : allRoles()) {
            auto srv
                = std::make_unique<httplib::SSLServer>(st.certs.serverCertPath.c_str(), st.certs.serverKeyPath.c_str());
            if (!srv->is_valid())
                return fail("cannot load the server certificate from " + st.options.certDir);
            // Answers go out at once, as a real service's do: with Nagle's delay, a short answer
            // written in two pieces waits ~40 ms for the client's delayed acknowledgement.
            srv->set_tcp_nodelay(true);
            // With port 0 the first role gets any free port; from then on `port` is set and the
            // other roles must bind that same number. A failure of either kind ends as a value of
            // 0 or less.
            if (port == 0)
                port = srv->bind_to_any_port(Hosts::address(role));
            else if (!srv->bind_to_port(Hosts::address(role), port))
                port = -1;
            if (port <= 0) {
                ok = false;
                break;
            }
            servers.push_back(std::move(srv));
        }
        if (ok) {
            // Set once all roles are bound, so that the addresses built from it point at servers
            // that exist.
            st.hosts.port = static_cast<uint16_t>(port);
            st.servers = std::move(servers);
        } else if (st.options.port != 0) {
            return fail("cannot listen on port " + std::to_string(st.options.port) + " of every 127.0.0.x address");
        }
    }
    if (st.servers.empty())
        return fail("no free port on every 127.0.0.x address");

    for (size_t i = 0; i < st.servers.size(); ++i) {
        httplib::SSLServer &srv = *st.servers[i];
        // Servers were added in the order of allRoles(), so the same index gives the role.
        const Role role = allRoles()[i];
        const std::string host = roleName(role);
        srv.set_keep_alive_max_count(100);
        srv.set_read_timeout(30);
        srv.set_write_timeout(30);
        srv.set_payload_max_length(1024 * 1024);
        srv.set_pre_routing_handler([&st, host](const httplib::Request &req, httplib::Response &res) {
            // Server threads are reused, so a fault left from the previous request would otherwise
            // hit this one.
            t_fault.reset();
            // Admin calls take no fault, so they cannot use one up or be held at a gate meant for
            // clients.
            if (req.path.rfind("/_admin/", 0) == 0)
                return httplib::Server::HandlerResponse::Unhandled;
            t_fault = st.faults.take(host, req.path);
            if (!t_fault)
                return httplib::Server::HandlerResponse::Unhandled;
            // The parts of a fault apply in a fixed order. Gate and delay come first and combine
            // with the rest; then a status, a redirect or a padded body answers the request, and
            // the first one set wins. A fault with none of these three goes on to the normal
            // route, where its range, drop and trickle parts take effect.
            if (!t_fault->gate.empty())
                st.faults.passGate(t_fault->gate, st.stopping);
            if (t_fault->delayMs > 0)
                sleepUnlessStopping(st, t_fault->delayMs);
            if (t_fault->status != 0) {
                sendError(res, t_fault->status, "injected fault");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (!t_fault->redirectTo.empty()) {
                res.status = 302;
                res.set_header("Location", t_fault->redirectTo);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (t_fault->bodyBytes >= 0 || t_fault->endlessBody) {
                // White space is valid JSON padding: a client that reads it all sees nothing wrong but its size.
                ServiceState *state = &st;
                const FaultRule fault = *t_fault;
                const auto pad = [state, fault](size_t offset, size_t len, httplib::DataSink &sink) {
                    // One shared block of spaces serves bodies of any size, so even a huge or
                    // endless one costs no memory. It is cut to `len` because the last piece may
                    // be shorter.
                    static const std::string spaces(64 * 1024, ' ');
                    return writeWithFault(*state, sink, spaces.data(), std::min(len, spaces.size()), offset, fault);
                };
                if (fault.endlessBody)
                    res.set_chunked_content_provider("application/json",
                        [pad](size_t offset, httplib::DataSink &sink) { return pad(offset, 64 * 1024, sink); });
                else
                    res.set_content_provider(static_cast<size_t>(fault.bodyBytes), "application/json", pad);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Runs for replies of the pre-routing handler too, so injected errors and redirects also
        // appear in the log.
        srv.set_post_routing_handler([&st, host, role](const httplib::Request &req, httplib::Response &res) {
            // The log is of what clients sent to the services, not of the admin calls about it.
            if (req.path.rfind("/_admin/", 0) != 0) {
                // Keeps the first 4096 bytes of the body. The four header names skipped below are
                // entries the library adds about the connection, not something the client sent.
                RecordedRequest r {host, req.method, req.target, req.path, {}, req.body.substr(0, 4096)};
                for (const auto &[k, v] : req.headers)
                    if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT")
                        r.headers.emplace_back(k, v);
                st.log.add(std::move(r));
            }
            if (role != Role::Service)
                res.set_header("Access-Control-Allow-Origin", "*");
            // Faults on bodies that were set whole: stream them instead so they can be cut or slowed.
            const std::optional<FaultRule> fault = t_fault;
            // Bodies from sendBytes have an empty res.body and already obey the fault, so they are
            // not wrapped a second time.
            if (fault && !res.body.empty() && (fault->dropAfterBytes >= 0 || fault->trickleBytesPerSecond > 0)) {
                auto data = std::make_shared<const std::string>(std::move(res.body));
                res.body.clear();
                std::string type = res.get_header_value("Content-Type");
                // set_content_provider adds its own Content-Type, so the old header goes first, or
                // the reply would carry two.
                res.headers.erase("Content-Type");
                ServiceState *state = &st;
                res.set_content_provider(
                    data->size(), type, [state, data, fault](size_t offset, size_t len, httplib::DataSink &sink) {
                        return writeWithFault(
                            *state, sink, data->data() + offset, std::min<size_t>(len, 64 * 1024), offset, fault);
                    });
            }
        });
        switch (role) {
        case Role::Service:
            registerApiRoutes(srv, st);
            registerAccountRoutes(srv, st);
            registerAdminRoutes(srv, st);
            break;
        case Role::PlayerLinks:
            registerPlayerLinksRoutes(srv, st);
            break;
        case Role::MainSite:
            registerMainSiteRoutes(srv, st);
            registerPartnerRoutes(srv, st);
            break;
        case Role::Guide:
            registerGuideRoutes(srv, st);
            break;
        case Role::VideoHost:
            registerVideoHostRoutes(srv, st);
            break;
        case Role::Downloads:
            registerDownloadRoutes(srv, st);
            break;
        case Role::Cdn:
            registerCdnRoutes(srv, st);
            break;
        case Role::TvMain:
        // Both TV roles get the same routes and differ in their address and in the role name used
        // to pick faults.
        case Role::TvBackup:
            registerTvRoutes(srv, st);
            break;
        }
        // The reference stays good because the servers are held by pointer and stop() joins the
        // threads before it clears them.
        st.threads.emplace_back([&srv] { srv.listen_after_bind(); });
    }
    // Waits up to about a second for each server, 500 steps of 2 ms. A caller can then connect
    // straight away, and the library's stop(), which acts on a running server, has something to
    // act on.
    for (auto &srv : st.servers) {
        for (int i = 0; i < 500 && !srv->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The order matters. The flag goes first so that delayed and trickled replies end, then the
// servers stop accepting, then the threads are joined, and the servers are destroyed last because
// the threads still use them. A second call finds both lists empty and does nothing more, so the
// destructor may follow an explicit stop.
void DemoService::stop()
{
    ServiceState &st = *m_state;
    st.stopping = true;
    for (auto &srv : st.servers)
        srv->stop();
    for (auto &t : st.threads)
        if (t.joinable())
            t.join();
    st.threads.clear();
    st.servers.clear();
}

uint16_t DemoService::port() const
{
    return m_state->hosts.port;
}

const Hosts &DemoService::hosts() const
{
    return m_state->hosts;
}

std::string DemoService::caCertPath() const
{
    return m_state->certs.caCertPath;
}

// A reference into the state. start() generates the catalogue anew, so pointers to its titles must
// not be kept across a restart.
const Catalogue &DemoService::catalogue() const
{
    return m_state->catalogue;
}

// Useful after a successful start(), which fills in the port, the certificate path and hls.js;
// before that the addresses lack a real port and the hash is empty.
nlohmann::ordered_json DemoService::clientConfig() const
{
    const Hosts &h = m_state->hosts;
    nlohmann::ordered_json j;
    j["serviceHost"] = h.hostPort(Role::Service);
    j["contentApiToken"] = m_state->options.contentApiToken;
    j["playerLinksHost"] = h.hostPort(Role::PlayerLinks);
    j["siteHost"] = h.hostPort(Role::Service);
    j["faqPageUrl"] = h.base(Role::Service) + "/faq";
    j["guideHost"] = h.hostPort(Role::Guide);
    // These fragments are bare addresses without the port, unlike the host entries above.
    j["playerHostFragments"] = {Hosts::address(Role::VideoHost)};
    j["downloadHostFragments"] = {Hosts::address(Role::Downloads)};
    j["adApiRoot"] = h.base(Role::VideoHost) + "/api/";
    j["hlsJsUrl"] = h.base(Role::Cdn) + "/npm/hls.js@1.5.18/dist/hls.min.js";
    // Computed from the bytes start() loaded, so it follows the file if another hls.js is chosen
    // in the options.
    j["hlsJsSri"] = m_state->hlsJs ? sriSha384(*m_state->hlsJs) : "";
    j["trustedCaFile"] = m_state->certs.caCertPath;
    return j;
}

// Writes beside the target and then renames, so a reader sees either the old file or the complete
// new one. The same folder keeps both names on one file system, which rename needs.
bool DemoService::writeClientConfig(const std::string &path, std::string *error) const
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << clientConfig().dump(2) << "\n";
        if (!out) {
            if (error)
                *error = "cannot write " + tmp;
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

void DemoService::addFault(FaultRule rule)
{
    m_state->faults.add(std::move(rule));
}

void DemoService::clearFaults()
{
    m_state->faults.clear();
}

void DemoService::openGate(const std::string &name)
{
    m_state->faults.openGate(name);
}

int DemoService::heldAt(const std::string &name) const
{
    return m_state->faults.heldAt(name);
}

std::vector<FaultRule> DemoService::faults() const
{
    return m_state->faults.rules();
}

// Returns a copy, which does not grow with requests that arrive later.
std::vector<RecordedRequest> DemoService::requests() const
{
    return m_state->log.all();
}

void DemoService::clearRequests()
{
    m_state->log.clear();
}

void DemoService::setUpdateOffer(UpdateOffer offer)
{
    std::lock_guard lock(m_state->mutex);
    m_state->update = std::move(offer);
}

// Changes the address that contentPage puts into next_page; an empty text brings back the
// service's own.
void DemoService::setNextPageBase(std::string base)
{
    std::lock_guard lock(m_state->mutex);
    m_state->nextPageBase = std::move(base);
}

// Scores and votes must go together: scoreOf creates a fresh starting score after this, and a
// remembered old vote would be subtracted from a sum that never held it. The update offer, the
// next-page base, the faults and the request log are left as they are.
void DemoService::resetState()
{
    m_state->accounts.reset();
    std::lock_guard lock(m_state->mutex);
    m_state->scores.clear();
    m_state->addedComments.clear();
    m_state->accountVotes.clear();
    m_state->downloadCookies.clear();
}

Accounts &DemoService::accounts()
{
    return m_state->accounts;
}

} // namespace zyn::demo
