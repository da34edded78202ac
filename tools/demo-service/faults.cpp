/*
 * Holds the rules that make chosen answers go wrong, the named gates that hold answers back, and a
 * bounded log of arrived requests. Rules are read from JSON, kept in the order they were added,
 * and handed out one per request while their remaining uses are counted down. Gates share the rule
 * list's mutex but not its lifetime: clearing the rules leaves open gates and held counts as they
 * are. The request log has a mutex of its own. Readers get copies, so they work on them without a
 * lock held.
 */
#include "faults.h"

#include <algorithm>
#include <chrono>
#include <strings.h>

namespace zyn::demo {

nlohmann::ordered_json FaultRule::toJson() const
{
    // Writes out every field, defaults included, under the keys fromJson reads, so the result of a
    // valid rule can be fed back in.
    return {{"path", pathPrefix}, {"host", host}, {"status", status}, {"delayMs", delayMs},
        {"dropAfterBytes", dropAfterBytes}, {"ignoreRange", ignoreRange},
        {"trickleBytesPerSecond", trickleBytesPerSecond}, {"rangeShift", rangeShift}, {"claimTotal", claimTotal},
        {"noLength", noLength}, {"redirectTo", redirectTo}, {"bodyBytes", bodyBytes}, {"endlessBody", endlessBody},
        {"gate", gate}, {"times", times}};
}

std::optional<FaultRule> FaultRule::fromJson(const nlohmann::json &j, std::string *error)
{
    auto fail = [error](const std::string &msg) -> std::optional<FaultRule> {
        if (error)
            *error = msg;
        return std::nullopt;
    };
    if (!j.is_object())
        return fail("a fault rule is a JSON object");
    FaultRule r;
    // The type test is part of each branch, so a known key with a wrong type ends in the same
    // error as a misspelt one, and get() is not asked for a mismatched type. An integer field
    // takes 5 but not 5.0.
    for (const auto &[key, v] : j.items()) {
        if (key == "path" && v.is_string())
            r.pathPrefix = v.get<std::string>();
        else if (key == "host" && v.is_string())
            r.host = v.get<std::string>();
        else if (key == "status" && v.is_number_integer())
            r.status = v.get<int>();
        else if (key == "delayMs" && v.is_number_integer())
            r.delayMs = v.get<int>();
        else if (key == "dropAfterBytes" && v.is_number_integer())
            r.dropAfterBytes = v.get<long long>();
        else if (key == "ignoreRange" && v.is_boolean())
            r.ignoreRange = v.get<bool>();
        else if (key == "trickleBytesPerSecond" && v.is_number_integer())
            r.trickleBytesPerSecond = v.get<long long>();
        else if (key == "rangeShift" && v.is_number_integer())
            r.rangeShift = v.get<long long>();
        else if (key == "claimTotal" && v.is_number_integer())
            r.claimTotal = v.get<long long>();
        else if (key == "noLength" && v.is_boolean())
            r.noLength = v.get<bool>();
        else if (key == "redirectTo" && v.is_string())
            r.redirectTo = v.get<std::string>();
        else if (key == "bodyBytes" && v.is_number_integer())
            r.bodyBytes = v.get<long long>();
        else if (key == "endlessBody" && v.is_boolean())
            r.endlessBody = v.get<bool>();
        else if (key == "gate" && v.is_string())
            r.gate = v.get<std::string>();
        else if (key == "times" && v.is_number_integer())
            r.times = v.get<int>();
        else
            return fail("unknown or mistyped key \"" + key + "\"");
    }
    // An absent "path" leaves the prefix empty and fails here too, which makes it the one required
    // key. A lone "/" matches any path that starts with a slash.
    if (r.pathPrefix.empty() || r.pathPrefix[0] != '/')
        return fail("\"path\" must start with /");
    if (r.status != 0 && (r.status < 100 || r.status > 599))
        return fail("\"status\" must be an HTTP status");
    // The delay is capped at 600000 ms, ten minutes. The fields that use -1 for "unset" are not
    // tested here, and rangeShift may be negative.
    if (r.delayMs < 0 || r.delayMs > 600000 || r.times < 0 || r.trickleBytesPerSecond < 0)
        return fail("negative or too large value");
    return r;
}

void Faults::add(FaultRule rule)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
}

void Faults::clear()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::vector<FaultRule> Faults::rules() const
{
    std::lock_guard lock(m_mutex);
    return m_rules;
}

std::optional<FaultRule> Faults::take(const std::string &host, const std::string &path)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        // rfind from position 0 can match only at the start, so this is a prefix test: "/files"
        // also matches "/files/blob". The earliest added match wins, so a broad rule hides
        // narrower ones added after it.
        if ((!it->host.empty() && it->host != host) || path.rfind(it->pathPrefix, 0) != 0)
            continue;
        // Copied before the countdown, because erase destroys the element. With times = 2 the
        // first call returns a copy saying 2 and leaves 1 stored; the second returns 1 and removes
        // the rule. A rule with times = 0 is not counted down.
        FaultRule r = *it;
        if (it->times > 0 && --it->times == 0)
            m_rules.erase(it);
        return r;
    }
    return std::nullopt;
}

void Faults::openGate(const std::string &name)
{
    {
        // The lock ends with this block, before the notify, so woken waiters need not queue for a
        // mutex still held here. The name stays in the set, so a gate opened before anyone arrives
        // lets later arrivals straight through.
        std::lock_guard lock(m_mutex);
        m_openGates.insert(name);
    }
    m_gateOpened.notify_all();
}

void Faults::passGate(const std::string &name, const std::atomic<bool> &stopping)
{
    std::unique_lock lock(m_mutex);
    // Counted before the first wait, under the lock. wait_for releases the mutex while it sleeps,
    // which lets heldAt see this answer and openGate get in.
    ++m_held[name];
    // Stopping sets no condition of ours: it is looked at every few milliseconds.
    while (!m_openGates.contains(name) && !stopping)
        m_gateOpened.wait_for(lock, std::chrono::milliseconds(20));
    // Dropping the entry at zero keeps only names with waiters in the map.
    if (--m_held[name] == 0)
        m_held.erase(name);
}

int Faults::heldAt(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(name);
    return it == m_held.end() ? 0 : it->second;
}

std::string RecordedRequest::header(const std::string &name) const
{
    // With a repeated header the first one in arrival order is returned.
    for (const auto &[k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

bool RecordedRequest::hasHeader(const std::string &name) const
{
    return std::any_of(headers.begin(), headers.end(),
        [&](const auto &kv) { return strcasecmp(kv.first.c_str(), name.c_str()) == 0; });
}

nlohmann::ordered_json RecordedRequest::toJson() const
{
    nlohmann::ordered_json h = nlohmann::ordered_json::object();
    // Assigning to an existing key overwrites it, so of headers repeated with identical spelling
    // the last value is shown, unlike header(), which gives the first.
    for (const auto &[k, v] : headers)
        h[k] = v;
    return {{"host", host}, {"method", method}, {"target", target}, {"path", path}, {"headers", h}, {"body", body}};
}

void RequestLog::add(RecordedRequest r)
{
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(r));
    // Trims from the front after adding, so the newest kMax requests stay and the oldest go first.
    while (m_items.size() > kMax)
        m_items.pop_front();
}

void RequestLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_items.clear();
}

std::vector<RecordedRequest> RequestLog::all() const
{
    std::lock_guard lock(m_mutex);
    return {m_items.begin(), m_items.end()};
}

} // namespace zyn::demo
