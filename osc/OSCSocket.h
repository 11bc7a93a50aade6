#pragma once
// The interface through which the packet parser, the delegate tree and senders see an OSC
// socket, whatever carries its bytes. OSCTCPSocket and OSCUDPSocket implement it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "osc/OSCContainer.h"
#include "osc/OSCParameter.h"
#include "osc/OSCTimeTag.h"

namespace ObrelOSC {

class OSCMethodDelegate;

class OSCSocket {
public:
    virtual ~OSCSocket() = default;

    // Files the delegate in the socket's own delegate tree; a null delegate is ignored.
    virtual void AddMethodDelegate(std::shared_ptr<OSCMethodDelegate> delegate) = 0;
    // A new delegate with that address pattern, filed as above; null when the tree refused it.
    virtual std::shared_ptr<OSCMethodDelegate> AddMethodDelegate(const std::string& name) = 0;
    virtual double GetLateBundleTolerance() = 0;
    // Dispatches one parsed message: the library's own addresses, then the delegates, then
    // MethodInvoked when no delegate matched.
    virtual void InvokeMethod(const std::string& address,
                              const std::vector<OSCParameter>& parameters,
                              const std::string& remoteAddress, std::int64_t port,
                              OSCSocket* socket) = 0;
    // The raise operations turn parser and dispatch anomalies into the socket's events. data
    // is a view of the bundle or element, valid for the call only.
    virtual void RaiseBrokenBundleEvent(std::span<const std::uint8_t> data,
                                        const std::string& remoteAddress, std::int64_t port) = 0;
    virtual bool RaiseBundleArrivedLateEvent(std::span<const std::uint8_t> data,
                                             const OSCTimeTag& timeTag, double secondsLate,
                                             const std::string& remoteAddress,
                                             std::int64_t port) = 0;
    virtual bool RaiseBundleOutOfOrderEvent(std::span<const std::uint8_t> data,
                                            const OSCTimeTag& timeTag,
                                            const OSCTimeTag& parentTimeTag,
                                            const std::string& remoteAddress,
                                            std::int64_t port) = 0;
    virtual std::optional<OSCParameter> RaiseGetNonstandardTypeEvent(
        const std::string& address, const std::string& typeTag, std::int32_t value,
        const std::string& remoteAddress, std::int64_t port) = 0;
    virtual bool RaiseIgnoredMissingTypeTagEvent(const std::string& address,
                                                 const std::string& remoteAddress,
                                                 std::int64_t port) = 0;
    virtual bool RaiseMethodDelegateInvokedEvent(const std::string& address,
                                                 const std::vector<OSCParameter>& parameters,
                                                 OSCMethodDelegate& delegate,
                                                 const std::string& remoteAddress,
                                                 std::int64_t port) = 0;
    virtual bool RaiseMethodDelegateInvokingEvent(const std::string& address,
                                                  const std::vector<OSCParameter>& parameters,
                                                  OSCMethodDelegate& delegate,
                                                  const std::string& remoteAddress,
                                                  std::int64_t port) = 0;
    // Takes every delegate that the pattern selects out of the socket's own tree.
    virtual void RemoveMethodDelegate(const std::string& pattern) = 0;
    // Sends the container's wire form to the peer in the socket's framing.
    virtual void Send(const OSCContainer& container) = 0;
    virtual bool ShouldAcceptMissingTypeTag() = 0;
    virtual bool ShouldDiscardLateBundles() = 0;
    virtual bool ShouldEnforceBundleTimeTagOrder() = 0;
    virtual bool ShouldProcessNonstandardTypes() = 0;
};

// Wraps address and arguments in a message and sends it through the socket. A null socket
// throws NilObjectException.
void SendOSCMethod(OSCSocket* socket, const std::string& address,
                   std::vector<OSCParameter> parameters);

}  // namespace ObrelOSC
