// The content API ("api-zyn/"): catalogue pages with filters, titles, scores, people, collections,
// player information, registration link, version check and TV channels.

#include "service_state.h"
#include "tv_data.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace zyn::demo {

namespace {

// Answers the content requests of one server from the generated catalogue and a small amount of
// shared changing state. registerApiRoutes binds each path to a handler, and every handler passes
// contentAuth before it reads anything. The handlers then find their record by id or by filters
// and hand it to a JSON builder from catalogue_json.h. The catalogue is read without a lock, while
// scores, votes, the next-page base and the update offer are read and written under st.mutex,
// because requests run on several threads. Locks are held just long enough to copy a value out,
// and the reply is built afterwards.
constexpr int kPageSize = 20;

// Lower case for ASCII and Russian letters, which is all the catalogue uses.
std::string lowerUtf8(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(std::tolower(c)));
            continue;
        }
        // Lead bytes D0 and D1 cover the Russian letters. The code point has to be rebuilt because
        // lowering can change the lead byte too: D0 A0 is U+0420, plus 0x20 gives U+0440, written
        // back as D1 80. The letter U+0401 lies outside the main range and has its own pair,
        // U+0451. A lead byte at the very end of the text has no partner and is copied as it is.
        if ((c == 0xD0 || c == 0xD1) && i + 1 < s.size()) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            if (cp >= 0x410 && cp <= 0x42F)
                cp += 0x20;
            else if (cp == 0x401)
                cp = 0x451;
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Trims spaces around each part and drops empty parts, so "a, ,b" gives "a" and "b", and an empty
// text gives an empty list, which contentPage takes as no filter.
std::vector<std::string> splitComma(const std::string &s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        // Without a further comma find gives npos, which min turns into the end of the text; start
        // then becomes size + 1 and ends the loop.
        const size_t end = std::min(s.find(',', start), s.size());
        std::string part = s.substr(start, end - start);
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        if (!part.empty())
            out.push_back(part);
        start = end + 1;
    }
    return out;
}

// Accepts plain digits without a sign or spaces. Nine digits at most, 999999999, fit an int, so
// atoi cannot overflow.
std::optional<int> parseInt(const std::string &s)
{
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), ::isdigit))
        return std::nullopt;
    return std::atoi(s.c_str());
}

// A rating such as "7", "6.5" or "6,5", in tenths.
std::optional<int> parseTenths(std::string s)
{
    std::replace(s.begin(), s.end(), ',', '.');
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The end pointer must reach the end of the text, so "7x" is refused. The range test is
    // written in the negative so that NaN, which fails both comparisons, is refused as well.
    if (s.empty() || end != s.c_str() + s.size() || !(v >= 0 && v <= 10))
        return std::nullopt;
    // Adding 0.5 rounds to the nearest tenth instead of cutting: "6,5" becomes 6.5, then 65.5,
    // then 65.
    return static_cast<int>(v * 10 + 0.5);
}

bool truthy(const std::string &v)
{
    return v == "true" || v == "1" || v == "yes" || v == "on";
}

bool containsAny(const std::vector<std::string> &have, const std::vector<std::string> &wanted)
{
    return std::any_of(wanted.begin(), wanted.end(),
        [&](const auto &w) { return std::find(have.begin(), have.end(), w) != have.end(); });
}

// Checks the bearer token and a user key when one is sent; answers 401 itself when they fail.
bool contentAuth(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    if (req.get_header_value("Authorization") != "Bearer " + st.options.contentApiToken) {
        sendError(res, 401, "Invalid or missing access token");
        return false;
    }
    const std::string key = req.get_header_value("userkey");
    if (!key.empty() && !Accounts::byKey(key)) {
        sendError(res, 401, "Unknown user key");
        return false;
    }
    return true;
}

// Creates the starting score the first time a title is asked for and returns a copy, so the caller
// can use it after the lock is released. It takes st.mutex itself, so rate calls it before
// locking.
ZynScore scoreOf(ServiceState &st, const Title &t)
{
    std::lock_guard lock(st.mutex);
    auto it = st.scores.find(t.id);
    if (it == st.scores.end())
        it = st.scores.emplace(t.id, initialScore(t)).first;
    return it->second;
}

void contentPage(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    if (!contentAuth(req, res, st))
        return;
    const auto &cats = categoryNames();
    const std::string category = req.get_header_value("Category");
    // The header must match a section name exactly; a missing header reads as an empty text,
    // matches none and gets 400. The position found is the number that Title::category holds.
    const auto catIt = std::find(cats.begin(), cats.end(), category);
    if (catIt == cats.end()) {
        sendError(res, 400, "Missing or unknown Category header");
        return;
    }
    const int cat = static_cast<int>(catIt - cats.begin());
    int page = 1;
    if (req.has_param("page")) {
        const auto p = parseInt(req.get_param_value("page"));
        if (!p || *p < 1) {
            sendError(res, 400, "Bad page");
            return;
        }
        page = *p;
    }
    const std::string search = lowerUtf8(req.get_param_value("search"));
    // Unlike a bad page, a filter number that cannot be parsed gives no error: the optional stays
    // empty and the filter is not applied.
    const auto year = parseInt(req.get_param_value("year"));
    const auto toYear = parseInt(req.get_param_value("toyear"));
    const auto minYear = parseInt(req.get_param_value("exclude_year"));
    const auto countries = splitComma(req.get_param_value("country"));
    const auto genres = splitComma(req.get_param_value("genre"));
    const auto minRating = parseTenths(req.get_param_value("exclude_rating"));
    const auto qualities = splitComma(req.get_param_value("exclude_quality"));
    const bool originalAudio = truthy(req.get_param_value("original_audio"));
    // Either the query parameter or the header is enough to hide titles for ages 18 and up.
    const bool hideAdult = truthy(req.get_param_value("age")) || req.get_header_value("age-restricted") == "true";

    // Pointers into the catalogue, so nothing is copied while the filters run. All matches are
    // collected, not one page, because the reply needs their total count.
    std::vector<const Title *> hits;
    for (const Title &t : st.catalogue.titles) {
        // "all" lists every section but the adult one, which only its own tab shows.
        if ((cat == 0 && t.category == 7) || (cat != 0 && t.category != cat))
            continue;
        if (hideAdult && t.age >= 18)
            continue;
        if (!search.empty() && lowerUtf8(t.title).find(search) == std::string::npos
            && lowerUtf8(t.titleEn).find(search) == std::string::npos)
            continue;
        // Both year and exclude_year are lower bounds, so the later one decides. The bounds are
        // inclusive: year 2000 keeps a title of 2000.
        if ((year && t.year < *year) || (toYear && t.year > *toYear) || (minYear && t.year < *minYear))
            continue;
        if (!countries.empty() && !containsAny(t.countries, countries))
            continue;
        if (!genres.empty() && !containsAny(t.genres, genres))
            continue;
        // A minimum of 0 means no filter. Any higher one also drops unrated titles, whose
        // ratingTenths is 0.
        if (minRating && *minRating > 0 && t.ratingTenths < *minRating)
            continue;
        // This list works the other way round from countries and genres: a title is dropped when
        // its quality is in it.
        if (std::find(qualities.begin(), qualities.end(), t.quality) != qualities.end())
            continue;
        if (originalAudio && t.funDubbing)
            continue;
        hits.push_back(&t);
    }
    Json items = Json::array();
    // The cast comes before the multiplication because nine-digit pages are accepted and their
    // product would not fit an int. Page 3 starts at index 40 and takes 40 to 59; a page past the
    // end gives an empty list, not an error.
    const size_t from = static_cast<size_t>(page - 1) * kPageSize;
    for (size_t i = from; i < hits.size() && i < from + kPageSize; ++i)
        items.push_back(movieListJson(*hits[i], st.hosts));
    Json body;
    // With 60 matches page 2 still has a next page, as 40 < 60, while page 3 has none, as 60 < 60
    // fails.
    if (from + kPageSize < hits.size()) {
        std::string base;
        {
            // setNextPageBase can replace the text from another thread, so it is copied under the
            // lock. An empty one means the service's own address.
            std::lock_guard lock(st.mutex);
            base = st.nextPageBase;
        }
        if (base.empty())
            base = st.hosts.base(Role::Service);
        // The link carries the page number alone, so a client that follows it has to send its
        // filters and Category header again.
        body["next_page"] = base + "/api-zyn/content/?page=" + std::to_string(page + 1);
    } else if (cat % 2)
        body["next_page"] = nullptr; // the last page: null here, no key at all in the other sections
    body["count"] = hits.size();
    body["items"] = std::move(items);
    sendJson(res, body);
}

void titleRecord(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    if (!contentAuth(req, res, st))
        return;
    // The route pattern lets at most nine digits through, so atoi always gets a number that fits
    // an int.
    const Title *t = st.catalogue.title(std::atoi(req.matches[1].str().c_str()));
    if (!t) {
        sendError(res, 404, "Not found");
        return;
    }
    sendJson(res, movieFullJson(*t, st.catalogue, st.hosts, scoreOf(st, *t)));
}

void rate(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    if (!contentAuth(req, res, st))
        return;
    const Title *t = st.catalogue.title(std::atoi(req.matches[1].str().c_str()));
    if (!t) {
        sendError(res, 404, "Not found");
        return;
    }
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so ends in the 400 below.
    const auto body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("rating") || !body["rating"].is_number_integer()
        || body["rating"].get<int>() < 1 || body["rating"].get<int>() > 10) {
        sendError(res, 400, "Expected {\"rating\": an integer from 1 to 10}");
        return;
    }
    const int vote = body["rating"].get<int>();
    // Called for its side effect: it puts the starting score into st.scores. Without it the lookup
    // below would create an entry with sum 0 and count 0, and the title's starting votes would be
    // lost.
    scoreOf(st, *t);
    ZynScore score;
    {
        std::lock_guard lock(st.mutex);
        ZynScore &s = st.scores[t->id];
        // A signed-in account has one vote per title; a new one replaces the old.
        const DemoAccount *a = Accounts::byKey(req.get_header_value("userkey"));
        // With sum 70, count 10 and an old vote of 4, a new vote of 9 gives 70 - 4 + 9 = 75 and
        // the count stays 10. When no account is found nothing is remembered, so each such vote
        // adds to the count.
        if (a) {
            auto &votes = st.accountVotes[t->id];
            if (const auto old = votes.find(a->id); old != votes.end()) {
                s.sum -= old->second;
                --s.count;
            }
            votes[a->id] = vote;
        }
        s.sum += vote;
        ++s.count;
        score = s;
    }
    sendJson(res,
        Json {
            {"new_rating", {{"rating", {{"global", score.ratingText()}}}, {"vote_num", std::to_string(score.count)}}}});
}

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The handlers keep a reference to st, so it must outlive the server. Patterns match the whole
// path, which makes the trailing slash count: a single title has one, its rating path and the
// channel lists with an id do not.
void registerApiRoutes(httplib::Server &srv, ServiceState &st)
{
    srv.Get("/api-zyn/content/", [&st](const auto &req, auto &res) { contentPage(req, res, st); });
    srv.Get(R"(/api-zyn/content/(\d{1,9})/)", [&st](const auto &req, auto &res) { titleRecord(req, res, st); });
    srv.Post(R"(/api-zyn/content/(\d{1,9})/rating)", [&st](const auto &req, auto &res) { rate(req, res, st); });

    srv.Get(R"(/api-zyn/cast/(\d{1,9})/)", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!contentAuth(req, res, st))
            return;
        const Person *p = st.catalogue.person(std::atoi(req.matches[1].str().c_str()));
        if (!p)
            return sendError(res, 404, "Not found");
        sendJson(res, personJson(*p, st.catalogue, st.hosts));
    });
    srv.Get("/api-zyn/collections/", [&st](const httplib::Request &req, httplib::Response &res) {
        if (contentAuth(req, res, st))
            sendJson(res, collectionsJson(st.catalogue, st.hosts));
    });
    srv.Get(R"(/api-zyn/collections/(\d{1,9})/)", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!contentAuth(req, res, st))
            return;
        const int id = std::atoi(req.matches[1].str().c_str());
        for (const auto &col : st.catalogue.collections)
            if (col.id == id)
                return sendJson(res, collectionJson(col, st.catalogue, st.hosts));
        sendError(res, 404, "Not found");
    });
    srv.Get("/api-zyn/domain/", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!contentAuth(req, res, st))
            return;
        const Hosts &h = st.hosts;
        Json j;
        j["main_domain"] = h.hostPort(Role::MainSite);
        j["adver_domain"] = "https:/" + h.hostPort(Role::VideoHost) + "/ad/"; // one slash lost, as it happens
        j["timeout"] = "30";
        j["api_ccdn"] = kPlayerLinksToken;
        // The spaces are part of the value, so a reader has to trim it before use.
        j["domain_ccdn"] = " " + h.base(Role::PlayerLinks) + " ";
        j["blocked_domains"] = {h.hostPort(Role::VideoHost) + "/blocked/", "ads.blocked.invalid"};
        j["watch_link"] = h.base(Role::Service) + "/watch/";
        j["download_link"] = h.base(Role::Downloads) + "/download.php?link=";
        j["tv_alert"] = nullptr;
        j["tv_alert_link"] = "";
        j["pro_link"] = h.base(Role::Service) + "/pro";
        // The two entries differ in form on purpose of nothing but their keys: "_id" with a number
        // in one, "id" with a text in the other. The backup server comes first.
        j["servers"] = {Json {{"_id", 29}, {"name", "Резервный"}, {"domain", h.hostPort(Role::TvBackup)}},
            Json {{"id", "35"}, {"name", "Основной"}, {"domain", h.hostPort(Role::TvMain)}}};
        sendJson(res, j);
    });
    srv.Get("/api-zyn/regkey/", [&st](const httplib::Request &req, httplib::Response &res) {
        if (contentAuth(req, res, st))
            sendJson(res,
                Json {{"qrpic", st.hosts.base(Role::MainSite) + "/img/qr.png"},
                    {"qrlink", st.hosts.base(Role::Service) + "/register?code=ZYN-DEMO"}});
    });
    srv.Get("/api-zyn/pcversion/", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!contentAuth(req, res, st))
            return;
        UpdateOffer offer;
        {
            // setUpdateOffer may swap the offer meanwhile; the copy keeps version and changelog
            // from the same offer.
            std::lock_guard lock(st.mutex);
            offer = st.update;
        }
        Json j;
        j["version"] = offer.version;
        // Without a changelog the key is left out, not sent as null.
        if (offer.changelog)
            j["changelog"] = *offer.changelog;
        j["url"] = st.hosts.base(Role::Downloads) + "/updates/ZYN_" + std::to_string(offer.version) + ".exe";
        sendJson(res, j);
    });
    srv.Get("/api-zyn/channels/", [&st](const httplib::Request &req, httplib::Response &res) {
        if (contentAuth(req, res, st))
            sendJson(res, channelCategoriesJson(st.catalogue));
    });
    srv.Get(R"(/api-zyn/channels/(\d{1,9}))", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!contentAuth(req, res, st))
            return;
        const int cat = std::atoi(req.matches[1].str().c_str());
        Json list = Json::array();
        for (const auto &ch : st.catalogue.channels)
            if (ch.category == cat)
                list.push_back(channelJson(ch, st.hosts, nowSeconds(), false));
        // An unknown category and one without channels get the same 404.
        if (list.empty())
            return sendError(res, 404, "Not found");
        sendJson(res, list);
    });
    srv.Get(R"(/api-zyn/channels/(\d{1,9})/(\d{1,9}))", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!contentAuth(req, res, st))
            return;
        const Channel *ch = st.catalogue.channel(std::atoi(req.matches[2].str().c_str()));
        // The channel is found by the second number alone, so the first must be checked against
        // its category; otherwise one channel would answer under every category.
        if (!ch || ch->category != std::atoi(req.matches[1].str().c_str()))
            return sendError(res, 404, "Not found");
        sendJson(res, channelJson(*ch, st.hosts, nowSeconds(), true));
    });
}

} // namespace zyn::demo
