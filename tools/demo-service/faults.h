#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zyn::demo {

// A fault to inject into the answers of one path (prefix) on one host or on all of them.
struct FaultRule
{
    std::string pathPrefix; // matched against the request path without query
    std::string host; // a role name ("service", "downloads", ...); empty: every host
    int status = 0; // answer with this status and a short JSON body instead
    int delayMs = 0; // wait this long before answering
    long long dropAfterBytes = -1; // close the connection after this many body bytes
    bool ignoreRange = false; // answer 200 with the whole body whatever Range asks
    long long trickleBytesPerSecond = 0; // send the body this slowly
    long long rangeShift = 0; // answer a range from this many bytes off the asked start (206, truthful Content-Range)
    long long claimTotal = -1; // announce this total in Content-Range (also on a 200) instead of the real one
    bool noLength = false; // send the body chunked, without its size: no Content-Length, a range as "bytes a-b/*"
    std::string redirectTo; // answer 302 to this address (a path: the same host)
    long long bodyBytes = -1; // answer 200 with this many bytes of JSON white space instead
    bool endlessBody = false; // answer 200 with a chunked body of JSON white space that never ends
    std::string gate; // a name: answer only once the gate of that name is open (held until then)
    int times = 0; // apply to this many requests, then drop the rule; 0: always

    [[nodiscard]] nlohmann::ordered_json toJson() const;
    // Reads a rule; returns std::nullopt and fills `error` on a malformed one.
    static std::optional<FaultRule> fromJson(const nlohmann::json &j, std::string *error);
};

class Faults
{
public:
    void add(FaultRule rule);
    void clear();
    [[nodiscard]] std::vector<FaultRule> rules() const;
    // The first rule for (host, path), counting one use of it; std::nullopt when none applies.
    std::optional<FaultRule> take(const std::string &host, const std::string &path);

    // Gates, by name: closed until opened, then open for good. A test holds an answer at one for as
    // long as it needs the request to be on its way, however slowly it runs itself.
    void openGate(const std::string &name);
    // Waits until gate `name` is open or `stopping` is set.
    void passGate(const std::string &name, const std::atomic<bool> &stopping);
    // How many answers are held at gate `name` now.
    [[nodiscard]] int heldAt(const std::string &name) const;

private:
    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
    std::condition_variable m_gateOpened;
    std::set<std::string> m_openGates;
    std::map<std::string, int> m_held;
};

// One request as it arrived, for tests that check what a client sent where.
struct RecordedRequest
{
    std::string host; // role name
    std::string method;
    std::string target; // path with query, as sent
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // the first 4 KiB

    [[nodiscard]] std::string header(const std::string &name) const; // case-insensitive, "" when absent
    [[nodiscard]] bool hasHeader(const std::string &name) const;
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};

class RequestLog
{
public:
    void add(RecordedRequest r);
    void clear();
    [[nodiscard]] std::vector<RecordedRequest> all() const;

private:
    static constexpr size_t kMax = 5000;
    mutable std::mutex m_mutex;
    std::deque<RecordedRequest> m_items;
};

} // namespace zyn::demo
