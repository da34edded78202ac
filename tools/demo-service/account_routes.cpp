// The account API ("api-zyn/" on the service host): account, devices, subscriptions, requests,
// comments. It wants the bare access token (no "Bearer") and, where one is needed, a known user key.

#include "service_state.h"

#include <algorithm>
#include <cstdlib>

namespace zyn::demo {

namespace {

// Refusals built with failure() go out through sendJson() with no explicit error status, so a
// client tells them from good replies by the "success" flag and shows "status_message".
Json success()
{
    return Json {{"success", true}};
}

Json failure(const std::string &message)
{
    return Json {{"success", false}, {"status_message", message}};
}

// Compares the whole Authorization header with the bare token, whereas contentAuth() in the
// content API expects a "Bearer " prefix on the same token. When this returns false the 401 is
// already in res, so the caller must return without writing a second reply.
bool tokenOk(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    if (req.get_header_value("Authorization") != st.options.contentApiToken) {
        sendError(res, 401, "Invalid or missing access token");
        return false;
    }
    return true;
}

// The signed-in account; answers 401 itself when the key is missing or unknown.
const DemoAccount *account(const httplib::Request &req, httplib::Response &res, ServiceState &st)
{
    // The token is tested first, so a request with both a bad token and a bad key is told about
    // the token.
    if (!tokenOk(req, res, st))
        return nullptr;
    // An absent header reads as an empty string, and byKey() never matches an empty key, so a
    // missing key and a wrong one end in the same 401.
    const DemoAccount *a = Accounts::byKey(req.get_header_value("userkey"));
    if (!a)
        sendError(res, 401, "Unknown user key");
    // Points into the static table behind Accounts::all(), so the pointer stays valid after the
    // request; nobody has to free it.
    return a;
}

// Splits a comma-separated list and silently skips pieces that are not plain numbers:
// "1002,,abc,1010" gives {1002, 1010}. A blank inside a piece also makes it fail the digit test.
std::vector<int> idList(const std::string &text)
{
    std::vector<int> ids;
    size_t start = 0;
    while (start <= text.size()) {
        // Without the min(), the last piece would have end at npos, and end + 1 would wrap to 0
        // and start the loop over forever. Clamped to the size, end + 1 passes the size and stops
        // it: for "5,7" start goes 0, 2, 4.
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, end - start);
        // At most nine digits keeps the value within int, as 999999999 is below 2147483647.
        if (!part.empty() && part.size() < 10 && std::all_of(part.begin(), part.end(), ::isdigit))
            ids.push_back(std::atoi(part.c_str()));
        start = end + 1;
    }
    return ids;
}

// The JSON types depend on the account, so a client has to accept a number or a string for the
// same field. Accounts 101 and 103 send their id as text, 102 as a number; group 1 becomes "1"
// while 0 and 2 stay numbers.
Json userJson(const DemoAccount &a)
{
    Json j;
    j["id"] = a.id % 2 ? Json(std::to_string(a.id)) : Json(a.id);
    j["name"] = a.name;
    j["group"] = a.group == 1 ? Json("1") : Json(a.group);
    j["mail"] = a.mail;
    // std::stoll throws on text that does not start with a number, so an account's telegramId must
    // be empty, which gives null, or numeric.
    j["telegram_id"] = a.telegramId.empty() ? Json(nullptr) : Json(std::stoll(a.telegramId));
    j["notif_email"] = a.notifEmail ? Json("yes") : Json("off");
    j["notif_tg"] = a.notifTg ? Json(1) : Json(0);
    // The TV token comes under one of three keys; the premium account also sends a null first key.
    if (a.tvTokenKey == "tv_token")
        j["tvToken"] = nullptr;
    j[a.tvTokenKey] = a.tvToken;
    j["devices_limit"] = a.maxDevices;
    return j;
}

} // namespace

// The handlers keep a reference to st, so st must outlive srv. Each handler starts with tokenOk()
// or account() and stops there on failure, since the reply is then already written.
void registerAccountRoutes(httplib::Server &srv, ServiceState &st)
{
    srv.Get("/api-zyn/user/", [&st](const httplib::Request &req, httplib::Response &res) {
        if (const DemoAccount *a = account(req, res, st))
            sendJson(res, userJson(*a));
    });
    // Uses tokenOk() and its own key lookup instead of account(), because a wrong key is answered
    // here with a "success": false message rather than a 401.
    srv.Get("/api-zyn/user/devices/", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!tokenOk(req, res, st))
            return;
        const DemoAccount *a = Accounts::byKey(req.get_header_value("userkey"));
        if (!a)
            return sendJson(res, failure("Неверный ключ. Проверьте ключ в личном кабинете."));
        const std::string deviceId = req.get_header_value("Device-Id");
        std::string message;
        // Only the presence of "add" or "del" counts; the device itself comes from the headers. If
        // both are sent, "add" wins.
        if (req.has_param("add"))
            message = st.accounts.addDevice(*a, deviceId, req.get_header_value("Device-Name"));
        else if (req.has_param("del"))
            message = st.accounts.removeDevice(*a, deviceId);
        else
            message = "Неизвестное действие";
        sendJson(res, message.empty() ? success() : failure(message));
    });
    srv.Get("/api-zyn/notif/", [&st](const httplib::Request &req, httplib::Response &res) {
        const DemoAccount *a = account(req, res, st);
        if (!a)
            return;
        // Subscribed ids that the catalogue does not know are skipped. If nothing is left, the
        // reply holds null instead of an empty array.
        Json list = Json::array();
        for (int id : st.accounts.subscriptions(*a))
            if (const Title *t = st.catalogue.title(id))
                list.push_back(notificationJson(*t, st.hosts));
        sendJson(res, Json {{"notif_list", list.empty() ? Json(nullptr) : list}});
    });
    srv.Post("/api-zyn/notif/", [&st](const httplib::Request &req, httplib::Response &res) {
        const DemoAccount *a = account(req, res, st);
        if (!a)
            return;
        std::vector<int> known;
        // With neither parameter present this reads an empty "del", gets no ids and falls through
        // to the failure below. Ids without a title are dropped, so a request naming only unknown
        // ids still succeeds and changes nothing.
        for (int id : idList(req.get_param_value(req.has_param("add") ? "add" : "del")))
            if (st.catalogue.title(id))
                known.push_back(id);
        if (req.has_param("add"))
            st.accounts.subscribe(*a, known);
        else if (req.has_param("del"))
            st.accounts.unsubscribe(*a, known);
        else
            return sendJson(res, failure("Неизвестное действие"));
        sendJson(res, success());
    });
    srv.Get("/api-zyn/orders/", [&st](const httplib::Request &req, httplib::Response &res) {
        const DemoAccount *a = account(req, res, st);
        if (!a)
            return;
        Json list = Json::array();
        for (const Order &o : st.accounts.orders(*a)) {
            // A movieId of 0 skips the lookup. That case and an id the catalogue lacks both come
            // out as the string "false", not a JSON boolean.
            const Title *t = o.movieId ? st.catalogue.title(o.movieId) : nullptr;
            list.push_back(Json {{"date", o.date}, {"text", o.text}, {"approved", o.approved ? Json("1") : Json(0)},
                {"movie_id", t ? Json(std::to_string(t->id)) : Json("false")},
                {"movie_title", t ? Json(t->title) : Json("false")}});
        }
        sendJson(res, list);
    });
    srv.Post("/api-zyn/orders/", [&st](const httplib::Request &req, httplib::Response &res) {
        const DemoAccount *a = account(req, res, st);
        if (!a)
            return;
        std::string text = req.get_param_value("add");
        // For blank text the search gives npos and everything is erased; the next line then
        // computes npos + 1, which wraps to 0 and is harmless on an empty string. " hi \n" becomes
        // "hi \n", then "hi".
        text.erase(0, text.find_first_not_of(" \t\n"));
        text.erase(text.find_last_not_of(" \t\n") + 1);
        if (text.empty())
            return sendJson(res, failure("Текст запроса пуст"));
        // Counts bytes after trimming; exactly 1000 still passes.
        if (text.size() > 1000)
            return sendJson(res, failure("Слишком длинный запрос"));
        // A new request starts unapproved and tied to no title, so the GET above shows it with 0
        // and "false".
        st.accounts.addOrder(*a, {nowText(), text, false, 0});
        sendJson(res, success());
    });
    srv.Get(R"(/api-zyn/comments/(\d{1,9})/)", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!tokenOk(req, res, st))
            return;
        const Title *t = st.catalogue.title(std::atoi(req.matches[1].str().c_str()));
        if (!t)
            return sendError(res, 404, "Not found");
        Json list = Json::array();
        // The index runs on through both lists: with three catalogue comments numbered 0 to 2, the
        // first added one gets 3.
        int i = 0;
        for (const Comment &c : t->comments)
            list.push_back(commentJson(c, i++));
        // Needed even for reading: the POST handler appends to addedComments, and operator[]
        // inserts an empty entry for a title that has none.
        std::lock_guard lock(st.mutex);
        for (const Comment &c : st.addedComments[t->id])
            list.push_back(commentJson(c, i++));
        sendJson(res, list);
    });
    // Past the token check, refusals are "success": false messages; an unknown title, a 404 in the
    // GET route, is one of them.
    srv.Post(R"(/api-zyn/comments/(\d{1,9})/)", [&st](const httplib::Request &req, httplib::Response &res) {
        if (!tokenOk(req, res, st))
            return;
        const Title *t = st.catalogue.title(std::atoi(req.matches[1].str().c_str()));
        if (!t)
            return sendJson(res, failure("Фильм не найден"));
        // The key is kept because byKey() returns null for both an empty and an unknown key, and
        // the message differs between the two.
        const std::string key = req.get_header_value("userkey");
        const DemoAccount *a = Accounts::byKey(key);
        if (!a)
            return sendJson(res, failure(key.empty() ? "Войдите, чтобы оставить комментарий" : "Неверный ключ"));
        std::string text = req.get_param_value("add");
        text.erase(0, text.find_first_not_of(" \t\n"));
        text.erase(text.find_last_not_of(" \t\n") + 1);
        // Also covers text that was empty or blank before trimming.
        if (text.size() < 3)
            return sendJson(res, failure("Комментарий слишком короткий"));
        std::lock_guard lock(st.mutex);
        st.addedComments[t->id].push_back({nowText(), a->name, text});
        sendJson(res, success());
    });
}

} // namespace zyn::demo
