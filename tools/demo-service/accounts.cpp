/*
 * Serves a fixed table of demo accounts and keeps in memory what each account changes while the
 * program runs. Lookups return pointers into the static table, and the id of the account found
 * there keys three maps: devices, subscriptions and requests. One mutex guards the maps, and
 * readers receive copies made under it, so they can use the result without a lock. Construction
 * and reset() load the same starting state.
 */
#include "accounts.h"

#include <algorithm>

namespace zyn::demo {

Accounts::Accounts()
{
    reset();
}

// Built once on the first call and never changed, which keeps the pointers from byKey() valid. The
// values are positional and follow the field order of DemoAccount, so a field added in the middle
// of that struct shifts them.
const std::vector<DemoAccount> &Accounts::all()
{
    static const std::vector<DemoAccount> accounts = {
        {101, "Анна Премиум", "anna@demo.zyn.test", "100200300", 2, "premiumdemo2024key", "tvprem7k2x9q", "tv_token",
            true, true, 5, {1002, 1010, 1045}},
        {102, "Иван Обычный", "ivan@demo.zyn.test", "", 0, "regulardemo2024key", "tvreg3m8p1z", "tvtoken", false, false,
            2, {}},
        {103, "Гость VIP", "vip@demo.zyn.test", "100200999", 1, "vipdemo2024key", "tvvip5c6d7e", "tvToken", true, false,
            5, {}},
    };
    return accounts;
}

const DemoAccount *Accounts::byKey(const std::string &userKey)
{
    for (const auto &a : all())
        if (!userKey.empty() && a.userKey == userKey)
            return &a;
    return nullptr;
}

// Both values must belong to the same account; a valid TV token sent with another account's key
// gives null.
const DemoAccount *Accounts::byTvTokens(const std::string &userKey, const std::string &tvToken)
{
    const DemoAccount *a = byKey(userKey);
    return a && a->tvToken == tvToken ? a : nullptr;
}

std::string Accounts::addDevice(const DemoAccount &a, const std::string &deviceId, const std::string &deviceName)
{
    if (deviceId.empty())
        return "Не указан идентификатор устройства";
    std::lock_guard lock(m_mutex);
    auto &devices = m_devices[a.id];
    // A device that is already registered passes even at the limit, and its name is then updated.
    // With a limit of 2 and two devices stored, adding either again works while a third is
    // refused.
    if (!devices.count(deviceId) && devices.size() >= a.maxDevices)
        return "Достигнуто максимальное количество устройств (" + std::to_string(a.maxDevices)
            + "). Удалите одно из устройств в личном кабинете.";
    devices[deviceId] = deviceName;
    return {};
}

std::string Accounts::removeDevice(const DemoAccount &a, const std::string &deviceId)
{
    std::lock_guard lock(m_mutex);
    auto &devices = m_devices[a.id];
    if (!devices.erase(deviceId))
        return "Устройство не найдено";
    return {};
}

std::map<std::string, std::string> Accounts::devices(const DemoAccount &a) const
{
    std::lock_guard lock(m_mutex);
    // Uses find() because operator[] would insert an entry and cannot be called in a const method.
    const auto it = m_devices.find(a.id);
    return it == m_devices.end() ? std::map<std::string, std::string> {} : it->second;
}

std::vector<int> Accounts::subscriptions(const DemoAccount &a) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_subscriptions.find(a.id);
    return it == m_subscriptions.end() ? std::vector<int> {} : it->second;
}

void Accounts::subscribe(const DemoAccount &a, const std::vector<int> &titleIds)
{
    std::lock_guard lock(m_mutex);
    auto &subs = m_subscriptions[a.id];
    // Keeps each id once, in the order of subscribing, even when one call repeats it.
    for (int id : titleIds)
        if (std::find(subs.begin(), subs.end(), id) == subs.end())
            subs.push_back(id);
}

void Accounts::unsubscribe(const DemoAccount &a, const std::vector<int> &titleIds)
{
    std::lock_guard lock(m_mutex);
    auto &subs = m_subscriptions[a.id];
    // Ids that are not subscribed are ignored.
    for (int id : titleIds)
        subs.erase(std::remove(subs.begin(), subs.end(), id), subs.end());
}

std::vector<Order> Accounts::orders(const DemoAccount &a) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_orders.find(a.id);
    return it == m_orders.end() ? std::vector<Order> {} : it->second;
}

void Accounts::addOrder(const DemoAccount &a, Order o)
{
    std::lock_guard lock(m_mutex);
    m_orders[a.id].push_back(std::move(o));
}

void Accounts::reset()
{
    // Held for the whole refill, so another thread cannot see the maps cleared but not yet filled.
    std::lock_guard lock(m_mutex);
    m_devices.clear();
    m_subscriptions.clear();
    m_orders.clear();
    for (const auto &a : all()) {
        m_subscriptions[a.id] = a.initialSubscriptions;
        // Accounts 101 and 103 get two sample requests, one approved and tied to title 1002, one
        // open with no title. Account 102, in group 0, has no entry until addOrder() makes one.
        if (a.group >= 1 && a.group <= 3) {
            m_orders[a.id].push_back(
                {"2024-11-02 10:15", "Добавьте, пожалуйста, второй сезон «Тихой гавани»", true, 1002});
            m_orders[a.id].push_back({"2025-01-20 18:40", "Нет звука в 3 серии", false, 0});
        }
    }
}

} // namespace zyn::demo
