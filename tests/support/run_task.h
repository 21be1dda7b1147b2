#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// Runs a task to completion on the event loop (tests only). An exception the task raises is
// rethrown here (QCoro's waitFor alone would swallow it and never return).
template <typename T> T runTask(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    std::optional<T> result;
    auto wrapper = [](QCoro::Task<T> inner, std::exception_ptr &err, std::optional<T> &out) -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(inner));
        } catch (...) {
            err = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper(std::move(task), error, result));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    auto wrapper = [](QCoro::Task<void> inner, std::exception_ptr &err) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            err = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
