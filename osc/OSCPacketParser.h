#pragma once
// The OSC packet reader. It works on views into the one received buffer (no copy per nesting
// level), turns every well-formed message into typed arguments and hands it at once to the
// socket's InvokeMethod; anomalies go back through the socket's raise operations. It never
// reads outside the packet and never throws on malformed input; errors raised by the socket's
// own handlers reach the caller.
#include <cstdint>
#include <span>
#include <string>

#include "osc/OSCSocket.h"
#include "osc/OSCTimeTag.h"

namespace ObrelOSC {

// Bundles nested deeper than this are broken bundles.
inline constexpr int kMaxBundleDepth = 32;
// A message with more arguments than this is broken: each argument costs far more memory
// than its type tag on the wire.
inline constexpr std::size_t kMaxArguments = 65536;

// One packet that is a message or a bundle. parentTimeTag: the enclosing bundle's time tag,
// null for a packet that stands alone. A null socket throws NilObjectException.
void ProcessBundle(OSCSocket* socket, const OSCTimeTag* parentTimeTag,
                   std::span<const std::uint8_t> data, const std::string& remoteAddress,
                   std::int64_t port);

// One packet that is a message (its first byte is "/"). True when it was dispatched; false
// when it was malformed, or had no type-tag string and the socket refused it.
bool ProcessMethod(OSCSocket* socket, std::span<const std::uint8_t> data,
                   const std::string& remoteAddress, std::int64_t port);

// One packet as it arrived on a socket: a message or a bundle. False when it is neither, or
// a malformed message.
bool ProcessPacket(OSCSocket* socket, std::span<const std::uint8_t> data,
                   const std::string& remoteAddress, std::int64_t port);

// The text up to the first zero byte is "#bundle", letter case ignored.
bool StartsWithBundleMarker(std::span<const std::uint8_t> data);

}  // namespace ObrelOSC
