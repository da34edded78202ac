#pragma once

// moc cannot read the standard library's concepts; it needs nothing from here.
#ifndef Q_MOC_RUN

#include <coroutine>
#include <utility>
#include <vector>

namespace zyn {

// Steps suspended until something happens to the object that holds this. A QCoro signal wait is
// resumed through the sender's event queue, so a step waiting on an object that goes is never
// resumed and its frames (and its callers') are lost. Here the holder wakes its waiters when the
// thing happens, and wakes them once more as it goes: each waiter checks what it waited for (and
// whether the holder is still there) and moves on.
class Waiters
{
public:
    struct Awaiter
    {
        Waiters *waiters;
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { waiters->m_handles.push_back(handle); }
        void await_resume() const noexcept { }
    };

    Waiters() = default;
    Waiters(const Waiters &) = delete;
    Waiters &operator=(const Waiters &) = delete;

    // `co_await waiters.next();` suspends until the next wakeAll().
    [[nodiscard]] Awaiter next() { return Awaiter {this}; }
    [[nodiscard]] bool empty() const { return m_handles.empty(); }

    // Those that wait now go on; one that waits again as it goes on waits for the next call.
    void wakeAll()
    {
        const std::vector<std::coroutine_handle<>> handles = std::exchange(m_handles, {});
        for (const std::coroutine_handle<> handle : handles)
            handle.resume();
    }

private:
    std::vector<std::coroutine_handle<>> m_handles;
};

} // namespace zyn

#endif // Q_MOC_RUN
