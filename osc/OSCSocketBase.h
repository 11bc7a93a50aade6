#pragma once
// What OSCTCPSocket and OSCUDPSocket share: the option properties, the delegate trees, the
// dispatch of a parsed message (the library's own "/ObrelOSC/Hello" and "/ObrelOSC/Version",
// then delegates, then MethodInvoked) and the parser's events. Handlers run synchronously
// inside the receive path; the owner sets them right after creating the socket.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "osc/OSCDelegateGroup.h"
#include "osc/OSCMethodDelegate.h"
#include "osc/OSCSocket.h"
#include "platform/ByteBlock.h"
#include "platform/Event.h"

namespace ObrelOSC {

// The sentence of the notice that "/ObrelOSC/Hello" shows.
inline constexpr const char* kHelloNotice = "This application implements the ObrelOSC module.";

class OSCSocketBase : public OSCSocket {
public:
    OSCSocketBase();
    ~OSCSocketBase() override;

    // Options, read whenever the parser needs them.
    bool AcceptMissingTypeTag = true;
    bool DiscardLateBundles = false;
    bool EnforceBundleTimeTagOrder = false;
    double LateBundleTolerance = 0;  // seconds
    // Root of the socket's own delegate tree.
    std::shared_ptr<OSCDelegateGroup> LocalDelegates;
    // Tried before the trees; must not hold null entries.
    std::vector<std::shared_ptr<OSCMethodDelegate>> MethodDelegates;
    // False: only "i", "f", "s" and "b" are decoded; every other tag goes to GetNonstandardType.
    bool ProcessNonstandardTypes = true;
    // A second tree, tried after LocalDelegates when set.
    std::shared_ptr<OSCDelegateGroup> SharedDelegates;

    // True: process the bundle nested in a late one all the same.
    platform::Event<bool(const platform::ByteBlock& data, const OSCTimeTag& timeTag,
                         double secondsLate, const std::string& remoteAddress, std::int64_t port)>
        BundleArrivedLate;
    // True: process the nested bundle stamped before its parent all the same.
    platform::Event<bool(const platform::ByteBlock& data, const OSCTimeTag& timeTag,
                         const OSCTimeTag& parentTimeTag, const std::string& remoteAddress,
                         std::int64_t port)>
        BundleOutOfOrder;
    // The argument to use for a type tag the parser does not decode; none gives Nil.
    platform::Event<std::optional<OSCParameter>(
        const std::string& address, const std::string& typeTag, std::int32_t value,
        const std::string& remoteAddress, std::int64_t port)>
        GetNonstandardType;
    // True: dispatch the message without type-tag string all the same.
    platform::Event<bool(const std::string& address, const std::string& remoteAddress,
                         std::int64_t port)>
        IgnoredMissingTypeTag;
    // True: stop the dispatch of this message.
    platform::Event<bool(const std::string& address, const std::vector<OSCParameter>& parameters,
                         OSCMethodDelegate& delegate, const std::string& remoteAddress,
                         std::int64_t port)>
        MethodDelegateInvoked;
    // True: stop the dispatch; the delegate does not run.
    platform::Event<bool(const std::string& address, const std::vector<OSCParameter>& parameters,
                         OSCMethodDelegate& delegate, const std::string& remoteAddress,
                         std::int64_t port)>
        MethodDelegateInvoking;
    // No delegate matched the message.
    platform::Event<void(const std::string& address, const std::vector<OSCParameter>& parameters,
                         const std::string& remoteAddress, std::int64_t port)>
        MethodInvoked;
    platform::Event<void(const platform::ByteBlock& data, const std::string& remoteAddress,
                         std::int64_t port)>
        ReceivedBrokenBundle;

    void AddMethodDelegate(std::shared_ptr<OSCMethodDelegate> delegate) override;
    std::shared_ptr<OSCMethodDelegate> AddMethodDelegate(const std::string& name) override;
    void InvokeMethod(const std::string& address, const std::vector<OSCParameter>& parameters,
                      const std::string& remoteAddress, std::int64_t port,
                      OSCSocket* socket) override;
    bool RaiseMethodDelegateInvokedEvent(const std::string& address,
                                         const std::vector<OSCParameter>& parameters,
                                         OSCMethodDelegate& delegate,
                                         const std::string& remoteAddress,
                                         std::int64_t port) override;
    bool RaiseMethodDelegateInvokingEvent(const std::string& address,
                                          const std::vector<OSCParameter>& parameters,
                                          OSCMethodDelegate& delegate,
                                          const std::string& remoteAddress,
                                          std::int64_t port) override;
    void RemoveMethodDelegate(const std::string& pattern) override;

private:
    // Reached through the OSCSocket interface only.
    double GetLateBundleTolerance() override { return LateBundleTolerance; }
    void RaiseBrokenBundleEvent(std::span<const std::uint8_t> data,
                                const std::string& remoteAddress, std::int64_t port) override;
    bool RaiseBundleArrivedLateEvent(std::span<const std::uint8_t> data, const OSCTimeTag& timeTag,
                                     double secondsLate, const std::string& remoteAddress,
                                     std::int64_t port) override;
    bool RaiseBundleOutOfOrderEvent(std::span<const std::uint8_t> data, const OSCTimeTag& timeTag,
                                    const OSCTimeTag& parentTimeTag,
                                    const std::string& remoteAddress, std::int64_t port) override;
    std::optional<OSCParameter> RaiseGetNonstandardTypeEvent(const std::string& address,
                                                             const std::string& typeTag,
                                                             std::int32_t value,
                                                             const std::string& remoteAddress,
                                                             std::int64_t port) override;
    bool RaiseIgnoredMissingTypeTagEvent(const std::string& address,
                                         const std::string& remoteAddress,
                                         std::int64_t port) override;
    bool ShouldAcceptMissingTypeTag() override { return AcceptMissingTypeTag; }
    bool ShouldDiscardLateBundles() override { return DiscardLateBundles; }
    bool ShouldEnforceBundleTimeTagOrder() override { return EnforceBundleTimeTagOrder; }
    bool ShouldProcessNonstandardTypes() override { return ProcessNonstandardTypes; }
};

}  // namespace ObrelOSC
