#pragma once
// One process-wide slot for something a lower layer uses and only a higher one can make: the
// application sets it at start-up and clears it as it goes; tests set fakes. Every such slot in
// the program is one of these, so they all read alike: Set, Clear, Get (empty when none is set)
// and Require (throws MissingRegistration naming the slot when none is).
#include <string>
#include <utility>

#include "platform/Errors.h"

namespace platform {

// Something the program needs was never registered, or was already cleared.
class MissingRegistration : public NilObjectException {
public:
    explicit MissingRegistration(const std::string& what)
        : NilObjectException("no " + what + " is registered") {}
};

// Value is a pointer, a shared pointer or a std::function: anything whose empty value tests
// false.
template <typename Value>
class Registration {
public:
    // name says what the slot holds, for the missing error.
    explicit constexpr Registration(const char* name) : name_(name) {}
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    void Set(Value value) { value_ = std::move(value); }
    void Clear() { value_ = Value{}; }
    // The registered value; empty when none is.
    const Value& Get() const { return value_; }
    // The registered value; throws MissingRegistration when none is.
    const Value& Require() const {
        if (!value_) throw MissingRegistration(name_);
        return value_;
    }
    // Clears the slot only while it still holds this value: an owner that goes leaves a newer
    // registration alone.
    template <typename Held>
    void ClearIf(const Held& held) {
        if (value_ == held) Clear();
    }

private:
    const char* name_;
    Value value_{};
};

}  // namespace platform
