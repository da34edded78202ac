#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zyn::demo {

// A demo account. The user key is what a person types in to sign in; the TV token goes into
// stream addresses together with the user key.
struct DemoAccount
{
    int id = 0;
    std::string name;
    std::string mail;
    std::string telegramId;
    int group = 0; // 1..3 premium
    std::string userKey;
    std::string tvToken;
    std::string tvTokenKey; // which of "tvToken", "tv_token", "tvtoken" the service uses for it
    bool notifEmail = false;
    bool notifTg = false;
    size_t maxDevices = 2;
    std::vector<int> initialSubscriptions;
};

struct Order
{
    std::string date, text;
    bool approved = false;
    int movieId = 0; // 0: not tied to a title
};

// The fixed demo accounts and what each one changes during a run (devices, subscriptions,
// requests). Thread-safe.
class Accounts
{
public:
    Accounts();

    [[nodiscard]] static const std::vector<DemoAccount> &all();
    [[nodiscard]] static const DemoAccount *byKey(const std::string &userKey);
    [[nodiscard]] static const DemoAccount *byTvTokens(const std::string &userKey, const std::string &tvToken);

    // "" on success, else the message the service gives.
    std::string addDevice(const DemoAccount &a, const std::string &deviceId, const std::string &deviceName);
    std::string removeDevice(const DemoAccount &a, const std::string &deviceId);
    [[nodiscard]] std::map<std::string, std::string> devices(const DemoAccount &a) const;

    [[nodiscard]] std::vector<int> subscriptions(const DemoAccount &a) const;
    void subscribe(const DemoAccount &a, const std::vector<int> &titleIds);
    void unsubscribe(const DemoAccount &a, const std::vector<int> &titleIds);

    [[nodiscard]] std::vector<Order> orders(const DemoAccount &a) const;
    void addOrder(const DemoAccount &a, Order o);

    void reset();

private:
    mutable std::mutex m_mutex;
    std::map<int, std::map<std::string, std::string>> m_devices; // account id → device id → name
    std::map<int, std::vector<int>> m_subscriptions;
    std::map<int, std::vector<Order>> m_orders;
};

} // namespace zyn::demo
