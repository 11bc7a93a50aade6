/*
 * Routes each parsed message to its handlers and turns the parser's findings into the socket's
 * events. InvokeMethod answers two built-in addresses itself, then walks the flat MethodDelegates
 * list, then the local tree, then the shared one. A single matched flag travels through all these
 * stages, and MethodInvoked fires only if it is still false at the end. Any stage may stop the
 * dispatch, and then the later ones, MethodInvoked included, do not run. The Raise methods hand
 * the handler's answer straight back to their caller.
 */
#include "osc/OSCSocketBase.h"

#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace ObrelOSC {
namespace {

platform::ByteBlock Block(std::span<const std::uint8_t> data) { return platform::ByteBlock(data); }

}  // namespace

// The tree exists from construction on, so delegates can be added at once. LocalDelegates is a
// public field: once an owner sets it to null, adding, removing and dispatching throw.
OSCSocketBase::OSCSocketBase() : LocalDelegates(std::make_shared<OSCDelegateGroup>()) {}

OSCSocketBase::~OSCSocketBase() = default;

// A null delegate returns before the tree is checked, so it is ignored even when the socket has no
// tree.
void OSCSocketBase::AddMethodDelegate(std::shared_ptr<OSCMethodDelegate> delegate) {
    if (!delegate) return;
    if (!LocalDelegates) throw platform::NilObjectException("the socket has no delegate tree");
    LocalDelegates->AddMethodDelegate(std::move(delegate), {});
}

std::shared_ptr<OSCMethodDelegate> OSCSocketBase::AddMethodDelegate(const std::string& name) {
    if (!LocalDelegates) throw platform::NilObjectException("the socket has no delegate tree");
    auto delegate = std::make_shared<OSCMethodDelegate>(name);
    // The tree's answer decides the result: on refusal the new delegate is dropped here and the
    // caller gets null.
    return LocalDelegates->AddMethodDelegate(delegate, {}) ? delegate : nullptr;
}

// Works on the local tree alone; entries in MethodDelegates and in SharedDelegates stay.
void OSCSocketBase::RemoveMethodDelegate(const std::string& pattern) {
    if (!LocalDelegates) throw platform::NilObjectException("the socket has no delegate tree");
    LocalDelegates->RemoveMethodDelegate(pattern);
}

void OSCSocketBase::InvokeMethod(const std::string& address,
                                 const std::vector<OSCParameter>& parameters,
                                 const std::string& remoteAddress, std::int64_t port,
                                 OSCSocket* socket) {
    // Any peer may send this: the notice neither blocks the socket nor piles up.
    if (platform::EqualsIgnoringAsciiCase(address, "/ObrelOSC/Hello")) {
        platform::Dialogs::Notice("ObrelOSC.Hello", kHelloNotice);
        return;
    }
    if (platform::EqualsIgnoringAsciiCase(address, "/ObrelOSC/Version")) {
        // The reply goes out through this socket, not through the socket argument, and the
        // arguments of the request are not looked at.
        SendOSCMethod(this, "/ObrelOSC/Version", {OSCParameter(OSCParameterType::Float, 8.0)});
        return;
    }
    bool matched = false;
    // The size is read again on each pass and the entry is copied, because a handler may change
    // the list: the index stays within bounds, and the delegate outlives its own removal while it
    // runs.
    for (std::size_t i = 0; i < MethodDelegates.size(); ++i) {
        const std::shared_ptr<OSCMethodDelegate> delegate = MethodDelegates[i];
        if (!delegate) throw platform::NilObjectException("an empty entry in MethodDelegates");
        if (!delegate->MatchesAddressPattern(address)) continue;
        matched = true;
        if (RaiseMethodDelegateInvokingEvent(address, parameters, *delegate, remoteAddress, port))
            return;
        delegate->Invoke(address, parameters, remoteAddress, port, socket);
        if (RaiseMethodDelegateInvokedEvent(address, parameters, *delegate, remoteAddress, port))
            return;
    }
    // Held while they run: a handler may replace either tree.
    const std::shared_ptr<OSCDelegateGroup> local = LocalDelegates;
    if (!local) throw platform::NilObjectException("the socket has no delegate tree");
    // Starts from the list's result, so a match there still counts if neither tree matches. The
    // same message object goes through both trees, and its matched field is read back afterwards.
    OSCDelegateGroup::Message message{address, parameters, remoteAddress, port, socket, matched};
    if (local->Invoke(message, address)) return;
    // SharedDelegates is read only now, so a tree that a handler has just set there already takes
    // part in this message.
    if (const std::shared_ptr<OSCDelegateGroup> shared = SharedDelegates;
        shared && shared->Invoke(message, address))
        return;
    if (!message.matched) MethodInvoked(address, parameters, remoteAddress, port);
}

bool OSCSocketBase::RaiseMethodDelegateInvokedEvent(const std::string& address,
                                                    const std::vector<OSCParameter>& parameters,
                                                    OSCMethodDelegate& delegate,
                                                    const std::string& remoteAddress,
                                                    std::int64_t port) {
    return MethodDelegateInvoked(address, parameters, delegate, remoteAddress, port);
}

bool OSCSocketBase::RaiseMethodDelegateInvokingEvent(const std::string& address,
                                                     const std::vector<OSCParameter>& parameters,
                                                     OSCMethodDelegate& delegate,
                                                     const std::string& remoteAddress,
                                                     std::int64_t port) {
    return MethodDelegateInvoking(address, parameters, delegate, remoteAddress, port);
}

void OSCSocketBase::RaiseBrokenBundleEvent(std::span<const std::uint8_t> data,
                                           const std::string& remoteAddress, std::int64_t port) {
    // The block is built only when someone listens.
    if (ReceivedBrokenBundle.HasHandler()) ReceivedBrokenBundle(Block(data), remoteAddress, port);
}

bool OSCSocketBase::RaiseBundleArrivedLateEvent(std::span<const std::uint8_t> data,
                                                const OSCTimeTag& timeTag, double secondsLate,
                                                const std::string& remoteAddress,
                                                std::int64_t port) {
    // Without a handler the answer is false, so nobody has asked for the late bundle to be
    // processed all the same.
    if (!BundleArrivedLate.HasHandler()) return false;
    return BundleArrivedLate(Block(data), timeTag, secondsLate, remoteAddress, port);
}

bool OSCSocketBase::RaiseBundleOutOfOrderEvent(std::span<const std::uint8_t> data,
                                               const OSCTimeTag& timeTag,
                                               const OSCTimeTag& parentTimeTag,
                                               const std::string& remoteAddress,
                                               std::int64_t port) {
    // As with late bundles, no handler means false.
    if (!BundleOutOfOrder.HasHandler()) return false;
    return BundleOutOfOrder(Block(data), timeTag, parentTimeTag, remoteAddress, port);
}

std::optional<OSCParameter> OSCSocketBase::RaiseGetNonstandardTypeEvent(
    const std::string& address, const std::string& typeTag, std::int32_t value,
    const std::string& remoteAddress, std::int64_t port) {
    return GetNonstandardType(address, typeTag, value, remoteAddress, port);
}

bool OSCSocketBase::RaiseIgnoredMissingTypeTagEvent(const std::string& address,
                                                    const std::string& remoteAddress,
                                                    std::int64_t port) {
    return IgnoredMissingTypeTag(address, remoteAddress, port);
}

}  // namespace ObrelOSC
