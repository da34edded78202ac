#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

// Two QCoro 0.8 traps this code base steers around:
// - QCoro::waitFor never returns when the task throws: use zyn::waitFor below.
// - `co_return x;` where x is a member or a reference MOVES from it (the templated return_value
//   takes U&& and std::moves it): return a copy, e.g. `co_return T(m_value);`.
// And the usual one: never make a lambda a coroutine that outlives its closure object.

namespace zyn {

namespace detail {

template<typename T> struct WaitState
{
    QEventLoop loop;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    bool done = false;
};

// A free coroutine, not a lambda: its parameters live in its own frame, so nothing dangles
// while it is suspended.
template<typename T> QCoro::Task<> drive(QCoro::Task<T> *task, WaitState<T> *state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await *task;
            state->result.emplace(true);
        } else {
            state->result.emplace(co_await *task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

} // namespace detail

// Runs a task to its end in a nested event loop and returns its value or rethrows its exception.
// (QCoro 0.8's waitFor never returns when the task throws.) For start-up and tests only.
template<typename T> T waitFor(QCoro::Task<T> &&task)
{
    detail::WaitState<T> state;
    auto driver = detail::drive(&task, &state);
    if (!state.done)
        state.loop.exec();
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.result);
}

} // namespace zyn
