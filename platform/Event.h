#pragma once
// A named event that the owner of a component implements. One handler at a time; raising an
// event that has no handler answers the result type's default (false, 0, null).
#include <functional>
#include <utility>

namespace platform {

template <typename Signature>
class Event;

template <typename R, typename... Args>
class Event<R(Args...)> {
public:
    using Handler = std::function<R(Args...)>;

    void Set(Handler handler) { handler_ = std::move(handler); }
    void Clear() { handler_ = nullptr; }
    bool HasHandler() const { return static_cast<bool>(handler_); }
    const Handler& Get() const { return handler_; }

    R operator()(Args... args) const {
        if (!handler_) return R{};
        // Copy first: the handler may replace itself while it runs.
        Handler handler = handler_;
        return handler(std::forward<Args>(args)...);
    }

private:
    Handler handler_;
};

template <typename... Args>
class Event<void(Args...)> {
public:
    using Handler = std::function<void(Args...)>;

    void Set(Handler handler) { handler_ = std::move(handler); }
    void Clear() { handler_ = nullptr; }
    bool HasHandler() const { return static_cast<bool>(handler_); }
    const Handler& Get() const { return handler_; }

    void operator()(Args... args) const {
        if (!handler_) return;
        Handler handler = handler_;
        handler(std::forward<Args>(args)...);
    }

private:
    Handler handler_;
};

}  // namespace platform
