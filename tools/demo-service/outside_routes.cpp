// The outside components other than the video host: the player-links service, the main site
// (torrent lists and pictures), the secondary guide, the TV stream servers, the CDN and the
// download host.

#include "service_state.h"
#include "tv_data.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace zyn::demo {

namespace {

// Wall-clock time since the Unix epoch, because it is compared with the times in seconds that
// clients send and sets the segment numbers.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<int64_t> parseSeconds(const std::string &s)
{
    // Plain digits only, with no sign or spaces. Twelve digits leave room to multiply by 1000
    // without overflow. Segment numbers and blob sizes are read with this as well, so a segment
    // number of 13 to 15 digits passes the route but is refused here.
    if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::atoll(s.c_str());
}

// The channel a stream address names, once its tokens have been checked; answers itself otherwise.
const Channel *streamChannel(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    // Needs the route's first three captures to be the channel and the two tokens. On null the
    // answer has already been written, so the caller just returns.
    const Channel *ch = st.catalogue.channel(std::atoi(req.matches[1].str().c_str()));
    if (!ch) {
        sendError(res, 404, "No such channel");
        return nullptr;
    }
    if (!Accounts::byTvTokens(req.matches[2].str(), req.matches[3].str())) {
        sendError(res, 403, "Invalid user or TV token");
        return nullptr;
    }
    // Only the text "false" takes a channel off the air; a missing or different value counts as
    // on.
    if (ch->online && *ch->online == "false") {
        sendError(res, 404, "The channel is off the air");
        return nullptr;
    }
    return ch;
}

// Answers in three ways: without "utc" the live playlist, with "utc" alone a master playlist for
// the time shift, and with "started" too the media playlist at the shifted position.
void playlist(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    const Channel *ch = streamChannel(req, res, st);
    if (!ch)
        return;
    HlsClock clock;
    clock.segmentMs = st.media.segmentMs;
    clock.segmentCount = static_cast<int>(st.media.segments.size());
    const int64_t now = nowMs();
    std::string body;
    if (!req.has_param("utc")) {
        body = mediaPlaylist(clock, now, now);
    } else {
        const auto utc = parseSeconds(req.get_param_value("utc"));
        if (!utc)
            return sendError(res, 400, "Bad utc");
        if (!ch->timeshift)
            return sendError(res, 404, "No time shift on this channel");
        if (!req.has_param("started")) {
            body = timeshiftMasterPlaylist(*utc, now / 1000);
        } else {
            const auto started = parseSeconds(req.get_param_value("started"));
            if (!started)
                return sendError(res, 400, "Bad started");
            // The position moves on with real time since "started". With utc 1000, started 5000
            // and the clock at 5030 seconds, it is 1000000 + 30000 = 1030000 ms. The maximum keeps
            // a start in the future from moving it before "utc".
            body = mediaPlaylist(clock, *utc * 1000 + std::max<int64_t>(0, now - *started * 1000), now);
        }
    }
    // The body depends on the current time, so a stored copy would soon be stale.
    res.set_header("Cache-Control", "no-cache");
    res.status = 200;
    res.set_content(body, "application/vnd.apple.mpegurl");
}

void segment(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    if (!streamChannel(req, res, st))
        return;
    const auto seq = parseSeconds(req.matches[4].str());
    // Segments are numbered by time since the epoch divided by the segment length, and one past
    // the current is allowed. With 4000 ms segments and the clock at 1000000 ms, the current
    // number is 250: 251 is served, 252 is not.
    if (!seq || *seq > nowMs() / st.media.segmentMs + 1)
        return sendError(res, 404, "No such segment");
    // The loaded segments repeat endlessly: with 10 of them, number 253 is the one at index 3.
    const auto &data = st.media.segments[static_cast<size_t>(*seq % static_cast<int64_t>(st.media.segments.size()))];
    res.set_header("Cache-Control", "max-age=3600");
    sendShared(req, res, st, data, "video/mp2t");
}

// Streams a file from disk in pieces.
void sendFile(const httplib::Request &req, httplib::Response &res, ServiceState &st, const std::string &path,
    const std::string &type)
{
    // Held by a shared pointer that the lambda copies, so the file stays open as long as the
    // callback exists, even after this function has returned.
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*in)
        return sendError(res, 404, "Not found");
    in->seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(in->tellg());
    sendBytes(req, res, st, size, type, [in](uint64_t offset, size_t len, std::string &out) {
        out.resize(len);
        // A read that reaches the end of the file sets the fail bit, and the next seek would then
        // do nothing.
        in->clear();
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(out.data(), static_cast<std::streamsize>(len));
        // Cut to what was really read, in case the file has become shorter since its size was
        // taken.
        out.resize(static_cast<size_t>(std::max<std::streamsize>(0, in->gcount())));
    });
}

} // namespace

// Each register function captures `st` by reference, so the state must outlive the server. The
// token is checked before the title is looked up, so a caller without it can't tell which ids
// exist.
void registerPlayerLinksRoutes(httplib::Server &srv, ServiceState &st)
{
    srv.Get("/franchise/details", [&st](const httplib::Request &req, httplib::Response &res) {
        if (req.get_param_value("token") != kPlayerLinksToken)
            return sendError(res, 403, "Invalid or missing token");
        const Title *t = st.catalogue.titleByCollapseId(req.get_param_value("id"));
        if (!t || t->playerLinksMissing)
            return sendError(res, 404, "Not found");
        sendJson(res, playerUrlsJson(*t, st.hosts));
    });
}

void registerMainSiteRoutes(httplib::Server &srv, ServiceState &st)
{
    srv.Get(R"(/t/data/(\d{1,9})\.json)", [&st](const httplib::Request &req, httplib::Response &res) {
        const Title *t = st.catalogue.title(std::atoi(req.matches[1].str().c_str()));
        if (!t || t->torrentsMissing)
            return sendError(res, 404, "Not found");
        sendJson(res, torrentsJson(*t));
    });
    // Must be registered before the general picture route: the server tries routes in order, and
    // ImageCache has no picture called "none.webp".
    srv.Get("/img/none.webp", [&st](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Cache-Control", "max-age=86400");
        sendShared(req, res, st, st.media.noneWebp, "image/webp");
    });
    srv.Get(R"(/img/(.+))", [&st](const httplib::Request &req, httplib::Response &res) {
        // The text for the QR code goes with every request, though just "qr.png" uses it.
        const auto png = st.images.get(req.matches[1].str(), st.hosts.base(Role::Service) + "/register?code=ZYN-DEMO");
        if (!png)
            return sendError(res, 404, "Not found");
        res.set_header("Cache-Control", "max-age=86400");
        sendShared(req, res, st, png, "image/png");
    });
}

void registerGuideRoutes(httplib::Server &srv, ServiceState &st)
{
    srv.Get(R"(/channels/api/data/channels/(.+)\.json)", [&st](const httplib::Request &req, httplib::Response &res) {
        // A null document means that there is no guide for this channel name, which is passed on
        // as captured.
        const Json doc = secondaryGuideJson(st.catalogue, req.matches[1].str(), nowMs() / 1000);
        if (doc.is_null())
            return sendError(res, 404, "Not found");
        sendJson(res, doc);
    });
}

void registerTvRoutes(httplib::Server &srv, ServiceState &st)
{
    // Both routes capture channel and tokens in the same order, as streamChannel needs; the second
    // adds the segment number as capture 4. The tokens may be empty in the pattern, so such an
    // address still reaches the token check.
    srv.Get(R"(/play/(\d{1,9})/([^/]*)/([^/]*)/video\.m3u8)",
        [&st](const httplib::Request &req, httplib::Response &res) { playlist(req, res, st); });
    srv.Get(R"(/play/(\d{1,9})/([^/]*)/([^/]*)/seg/(\d{1,15})\.ts)",
        [&st](const httplib::Request &req, httplib::Response &res) { segment(req, res, st); });
}

void registerCdnRoutes(httplib::Server &srv, ServiceState &st)
{
    srv.Get("/npm/hls.js@1.5.18/dist/hls.min.js", [&st](const httplib::Request &req, httplib::Response &res) {
        // The version is part of the address, so clients may keep the script for a year without
        // asking again.
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        sendShared(req, res, st, st.hlsJs, "application/javascript; charset=utf-8");
    });
}

void registerDownloadRoutes(httplib::Server &srv, ServiceState &st)
{
    // "download_link" + the encoded player-page address: the page's video as a file.
    srv.Get("/download.php", [&st](const httplib::Request &req, httplib::Response &res) {
        const std::string link = req.get_param_value("link");
        const std::string pages = st.hosts.base(Role::VideoHost) + "/embed/";
        if (link.rfind(pages, 0) != 0)
            return sendHtml(res, "<!doctype html><meta charset=\"utf-8\"><p>Файл не найден</p>", 404);
        // Makes a file name from the rest of the page address: "a/b?x=1" loses its query and
        // becomes "a_b.mp4". The name is all that depends on the link; the video is the same for
        // each page.
        std::string name = link.substr(pages.size());
        name = name.substr(0, name.find('?'));
        for (char &c : name)
            if (c == '/')
                c = '_';
        res.set_header("Content-Disposition", "attachment; filename=\"" + name + ".mp4\"");
        sendShared(req, res, st, st.media.mp4, "video/mp4");
    });
    srv.Get("/files/sample.mp4", [&st](const httplib::Request &req, httplib::Response &res) {
        sendShared(req, res, st, st.media.mp4, "video/mp4");
    });
    // A large file of deterministic bytes (see blobByte), streamed without being held in memory.
    srv.Get("/files/blob", [&st](const httplib::Request &req, httplib::Response &res) {
        const auto size = parseSeconds(req.get_param_value("size"));
        // The limit is 2 to the power of 36, shifted as a 64-bit value because it doesn't fit an
        // int.
        if (!size || *size > (int64_t {1} << 36))
            return sendError(res, 400, "size must be a whole number of bytes up to 64 GiB");
        res.set_header("Content-Disposition", "attachment; filename=\"blob.bin\"");
        sendBytes(req, res, st, static_cast<uint64_t>(*size), "application/octet-stream",
            [](uint64_t offset, size_t len, std::string &out) {
                out.resize(len);
                // A piece may start in the middle of a block, so the position is worked out from
                // the full offset: byte 13 is in block 1 and is shifted down by 8 * 5 = 40 bits.
                // The block is recomputed once per 8 bytes, and the result must stay equal to
                // blobByte.
                uint64_t blockNo = offset / 8;
                uint64_t block = blobBlock(blockNo);
                for (size_t i = 0; i < len; ++i) {
                    const uint64_t at = offset + i;
                    if (at / 8 != blockNo)
                        block = blobBlock(blockNo = at / 8);
                    out[i] = static_cast<char>(block >> (8 * (at % 8)));
                }
            });
    });
    srv.Get(R"(/updates/ZYN_(\d{1,9})\.exe)", [&st](const httplib::Request &req, httplib::Response &res) {
        UpdateOffer offer;
        {
            // The offer can be replaced while the server runs. Copying it under the lock gives one
            // consistent version and path, and the mutex is free again before the file is sent.
            std::lock_guard lock(st.mutex);
            offer = st.update;
        }
        // Compared as text, so leading zeros don't match: with version 20501, "ZYN_020501.exe"
        // answers 404.
        if (offer.packagePath.empty() || req.matches[1].str() != std::to_string(offer.version))
            return sendError(res, 404, "Not found");
        res.set_header("Content-Disposition", "attachment; filename=\"ZYN_" + std::to_string(offer.version) + ".exe\"");
        sendFile(req, res, st, offer.packagePath, "application/octet-stream");
    });
}

} // namespace zyn::demo
