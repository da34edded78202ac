// The admin endpoint (tests and people set faults, read what clients sent, change the offered
// update) and the service's own small web pages (registration, help).

#include "service_state.h"

namespace zyn::demo {

namespace {

bool loopbackOnly(const httplib::Request &req, httplib::Response &res)
{
    if (req.remote_addr.rfind("127.", 0) != 0 && req.remote_addr != "::1") {
        sendError(res, 403, "The admin endpoint answers loopback clients only");
        return false;
    }
    return true;
}

// Includes its own style tags, so the pages insert it in their head as it is.
const char *kPageStyle = "<style>body{font-family:sans-serif;background:#19222d;color:#fff;max-width:720px;"
                         "margin:40px auto;padding:0 16px}code{background:#2a3440;padding:2px 6px}</style>";

} // namespace

// Registers handlers that keep a reference to st, so st must outlive the server. The server runs
// handlers on several threads: fields lying directly in st, such as update and nextPageBase, are
// used under st.mutex, while Accounts does its own locking. Every /_admin handler has to pass
// loopbackOnly() before it touches state; the two web pages are open to all clients.
void registerAdminRoutes(httplib::Server &srv, ServiceState &st)
{
    srv.Get("/_admin/faults", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        Json list = Json::array();
        for (const auto &r : st.faults.rules())
            list.push_back(r.toJson());
        sendJson(res, list);
    });
    srv.Post("/_admin/faults", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        std::string error;
        // With exceptions switched off, broken JSON gives a discarded value instead of throwing.
        // It goes to fromJson() like any other value, and when no rule comes back the error text
        // is sent with status 400.
        const auto rule = FaultRule::fromJson(nlohmann::json::parse(req.body, nullptr, false), &error);
        if (!rule)
            return sendError(res, 400, error);
        st.faults.add(*rule);
        sendJson(res, rule->toJson(), 201);
    });
    srv.Delete("/_admin/faults", [&st](const httplib::Request &req, httplib::Response &res) {
        if (loopbackOnly(req, res)) {
            st.faults.clear();
            sendJson(res, Json {{"cleared", true}});
        }
    });
    // A gate of the fault rules: how many answers it holds, and opening it.
    srv.Get(R"(/_admin/gates/([^/]+))", [&st](const httplib::Request &req, httplib::Response &res) {
        // The pattern takes exactly one non-empty path segment, so a gate name cannot contain a
        // slash.
        if (loopbackOnly(req, res))
            sendJson(res, Json {{"gate", req.matches[1].str()}, {"held", st.faults.heldAt(req.matches[1].str())}});
    });
    srv.Post(R"(/_admin/gates/([^/]+))", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        st.faults.openGate(req.matches[1].str());
        sendJson(res, Json {{"gate", req.matches[1].str()}, {"open", true}});
    });
    srv.Get("/_admin/requests", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        // A missing parameter reads as empty text and then filters nothing: an empty host skips
        // the comparison, and every path starts with an empty prefix. The host must match in full,
        // the path only at its start, so path=/a keeps /a/b and /abc.
        const std::string host = req.get_param_value("host");
        const std::string prefix = req.get_param_value("path");
        Json list = Json::array();
        for (const auto &r : st.log.all())
            if ((host.empty() || r.host == host) && r.path.rfind(prefix, 0) == 0)
                list.push_back(r.toJson());
        sendJson(res, list);
    });
    srv.Delete("/_admin/requests", [&st](const httplib::Request &req, httplib::Response &res) {
        if (loopbackOnly(req, res)) {
            st.log.clear();
            sendJson(res, Json {{"cleared", true}});
        }
    });
    srv.Get("/_admin/update", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        // Held while all three fields are read, so the answer cannot mix an old offer with a new
        // one.
        std::lock_guard lock(st.mutex);
        sendJson(res,
            Json {{"version", st.update.version},
                {"changelog", st.update.changelog ? Json(*st.update.changelog) : Json(nullptr)},
                {"package", st.update.packagePath}});
    });
    srv.Post("/_admin/update", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        const auto j = nlohmann::json::parse(req.body, nullptr, false);
        // The order matters: broken JSON is not an object and stops at the first test, and reading
        // a key of a const value is only defined once contains() has found it.
        if (!j.is_object() || !j.contains("version") || !j["version"].is_number_integer())
            return sendError(res, 400, "Expected {\"version\": integer, \"changelog\": text, \"package\": path}");
        // Starts from an empty offer, so optional fields that are missing or of the wrong type are
        // not carried over: posting only {"version": 5} drops the previous changelog and package.
        UpdateOffer offer;
        offer.version = j["version"].get<int>();
        if (j.contains("changelog") && j["changelog"].is_string())
            offer.changelog = j["changelog"].get<std::string>();
        if (j.contains("package") && j["package"].is_string())
            offer.packagePath = j["package"].get<std::string>();
        // Taken only after the input is checked, so a refused request leaves the current offer
        // untouched and an accepted one replaces it in one step.
        std::lock_guard lock(st.mutex);
        st.update = offer;
        sendJson(res, Json {{"version", offer.version}});
    });
    // Where the catalogue's next pages point: {"base": "http://127.0.0.1:8080"}; "" restores the service's.
    srv.Post("/_admin/next-page", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        const auto j = nlohmann::json::parse(req.body, nullptr, false);
        if (!j.is_object() || !j.contains("base") || !j["base"].is_string())
            return sendError(res, 400, "Expected {\"base\": text}");
        std::lock_guard lock(st.mutex);
        st.nextPageBase = j["base"].get<std::string>();
        sendJson(res, Json {{"base", st.nextPageBase}});
    });
    srv.Get("/_admin/accounts", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        Json list = Json::array();
        for (const auto &a : Accounts::all()) {
            Json devices = Json::object();
            // devices() returns a copy, which lives until the loop ends, so a device added or
            // removed meanwhile does not disturb the iteration.
            for (const auto &[id, name] : st.accounts.devices(a))
                devices[id] = name;
            list.push_back(Json {{"name", a.name}, {"group", a.group}, {"userKey", a.userKey}, {"tvToken", a.tvToken},
                {"devices", devices}, {"subscriptions", st.accounts.subscriptions(a)}});
        }
        sendJson(res, list);
    });
    srv.Post("/_admin/reset", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!loopbackOnly(req, res))
            return;
        // Accounts has its own mutex, so this call stays outside the block that holds st.mutex.
        st.accounts.reset();
        {
            // The inner block releases the lock before the faults and the log are cleared. The
            // whole reset is therefore not one atomic step, and a request running at the same time
            // may see part of it done. The offered update is not among the things reset.
            std::lock_guard lock(st.mutex);
            st.scores.clear();
            st.addedComments.clear();
            st.accountVotes.clear();
            st.nextPageBase.clear();
        }
        st.faults.clear();
        st.log.clear();
        sendJson(res, Json {{"reset", true}});
    });

    // The service's web site.
    srv.Get("/register", [](const httplib::Request &, httplib::Response &res) {
        // The first piece is made a std::string because two plain character pointers cannot be
        // joined with +.
        std::string html
            = std::string("<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Регистрация</title>")
            + kPageStyle
            + "</head><body><h1>Регистрация</h1><p>Это демонстрационный сервис. "
              "Для входа используйте один из демо-ключей:</p><ul>";
        // The account list is constant, so no lock is needed here. Groups 1 to 3 get the premium
        // mark; group 0, the default, does not.
        for (const auto &a : Accounts::all())
            html += "<li>" + a.name + (a.group >= 1 && a.group <= 3 ? " (премиум)" : "") + ": <code>" + a.userKey
                + "</code></li>";
        html += "</ul></body></html>";
        sendHtml(res, html);
    });
    // Fixed text that needs nothing from the service state, so the handler captures nothing.
    srv.Get("/faq", [](const httplib::Request &, httplib::Response &res) {
        sendHtml(res,
            std::string("<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Помощь</title>")
                + kPageStyle
                + "</head><body><h1>Помощь</h1><p>Вопросы и ответы демонстрационного сервиса.</p>"
                  "<p>Ключ для входа выдаётся в личном кабинете; демо-ключи перечислены на странице "
                  "<a href=\"/register\">регистрации</a>.</p></body></html>");
    });
}

} // namespace zyn::demo
