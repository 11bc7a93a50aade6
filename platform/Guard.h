#pragma once
// No exception ever crosses the event loop. Every slot, timer, socket notification and deferred
// call runs through Guard, which hands anything thrown to the unhandled-exception handler and
// returns, so the program goes on.
#include <exception>
#include <functional>
#include <utility>

#include "platform/Registration.h"

namespace platform {

using UnhandledExceptionHandler = std::function<void(std::exception_ptr error)>;

// The application object registers its crash reporter here; tests register spies. With none
// registered an exception is printed to standard error.
inline Registration<UnhandledExceptionHandler> UnhandledExceptionHandlers{
    "unhandled-exception handler"};
void ReportUnhandledException(std::exception_ptr error);

// A short description of an exception for logs and reports.
const char* DescribeException(std::exception_ptr error);

template <typename F>
void Guard(F&& action) noexcept {
    try {
        std::forward<F>(action)();
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
}

// Wraps a callable so that calling it runs through Guard; for Qt connections and timers.
template <typename F>
auto Guarded(F action) {
    return [action = std::move(action)](auto&&... args) mutable noexcept {
        Guard([&] { action(std::forward<decltype(args)>(args)...); });
    };
}

}  // namespace platform
