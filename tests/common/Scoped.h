#pragma once
// What a case sets over its locals, undone when the case ends however it ends: an ASSERT that
// returns early leaves nothing behind for the next case to reach through.
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/Event.h"
#include "platform/Registration.h"

namespace testsupport {

// Holds a registration for one scope and puts back what it held before.
template <typename Value>
class ScopedRegistration {
public:
    ScopedRegistration(platform::Registration<Value>& slot, std::type_identity_t<Value> value)
        : slot_(slot), previous_(slot.Get()) {
        slot_.Set(std::move(value));
    }
    ~ScopedRegistration() { slot_.Set(std::move(previous_)); }
    ScopedRegistration(const ScopedRegistration&) = delete;
    ScopedRegistration& operator=(const ScopedRegistration&) = delete;

private:
    platform::Registration<Value>& slot_;
    Value previous_;
};

// Holds a hook on an object that outlives the case (a fixture's link, its window) and puts back
// the handler it had: a later raise, from the fixture's tear-down included, reaches no dead local.
template <typename Signature>
class ScopedHook {
public:
    using Handler = typename platform::Event<Signature>::Handler;
    ScopedHook(platform::Event<Signature>& event, Handler handler)
        : event_(event), previous_(event.Get()) {
        event_.Set(std::move(handler));
    }
    ~ScopedHook() { event_.Set(std::move(previous_)); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    platform::Event<Signature>& event_;
    Handler previous_;
};

// Runs its undo when the scope ends: for a seam set through a function (a clock's source, a
// hook on an object that outlives the case).
class Undo {
public:
    explicit Undo(std::function<void()> undo) : undo_(std::move(undo)) {}
    ~Undo() {
        if (undo_) undo_();
    }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

private:
    std::function<void()> undo_;
};

}  // namespace testsupport
