// Fuzzes the OSC packet reader through both entry points, with the dispatch behind it
// (wildcard delegates, the library's own addresses) and every argument getter on what it made.
// The first byte picks the socket's options; the rest is the packet.
#include <cstdint>
#include <memory>
#include <span>

#include "osc/OSCPacketParser.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Dialogs.h"

namespace {

// Calls the getters whatever the parameter's type is, so each one also meets data of a type it was
// not meant for.
void Touch(const ObrelOSC::OSCParameter& parameter) {
    // Volatile, so the optimiser can't drop the sum and the reads that feed it.
    volatile std::size_t sink = 0;
    sink = sink + parameter.StringValue().size() + parameter.BlobValue().size() +
           static_cast<std::size_t>(parameter.Int32Value()) +
           static_cast<std::size_t>(parameter.Int64Value()) + parameter.TypeTag().size();
    (void)parameter.NumberValue();
    (void)parameter.ColorValue();
    (void)parameter.MIDIValue();
    // An OSC time tag is 64 bits, so the getter is called only when at least 8 raw bytes are
    // there.
    if (parameter.HasRawData() && parameter.RawDataBytes().size() >= 8)
        (void)parameter.TimeTagValue();
    // A copy takes the new tag, since the parameter is const and shared with the other callbacks.
    // Its tag becomes the first of its own raw bytes, so the input chooses the type the string is
    // then read under; with no raw bytes it is "x".
    ObrelOSC::OSCParameter retyped = parameter;
    const std::string_view bytes = parameter.RawDataBytes();
    retyped.SetTypeTag(bytes.empty() ? std::string_view("x") : bytes.substr(0, 1));
    (void)retyped.StringValue();
}

// Built on the first call and kept for the whole run, so inputs share one socket and its
// delegates. The fake dialogs go in before the socket is made, so a notice raised from then on
// meets the empty handler.
ObrelOSC::OSCUDPSocket& Socket() {
    static std::unique_ptr<ObrelOSC::OSCUDPSocket> socket = [] {
        platform::Dialogs::Fake fake;
        fake.notice = [](const std::string&, const std::string&) {};
        platform::Dialogs::SetFake(fake);
        auto s = std::make_unique<ObrelOSC::OSCUDPSocket>();
        // The patterns cover stars, braces, ranges, a negated set, a comma and a bracket that is
        // never closed, beside plain addresses.
        for (const char* pattern : {"/eos/out/*/cue/{1,2}/[0-9]*", "/zevrin/playback",
                                    "/a/[!b-d]?/c", "/x,y", "/eos/out/get/cue/1/count", "/[a-z"}) {
            auto delegate = s->AddMethodDelegate(pattern);
            delegate->MatchDescendants = true;
            delegate->Invoked.Set([](ObrelOSC::OSCMethodDelegate&, const std::string&,
                                     const std::vector<ObrelOSC::OSCParameter>& parameters,
                                     const std::string&, std::int64_t, ObrelOSC::OSCSocket*) {
                for (const auto& p : parameters) Touch(p);
            });
        }
        s->MethodInvoked.Set([](const std::string&,
                                const std::vector<ObrelOSC::OSCParameter>& parameters,
                                const std::string&, std::int64_t) {
            for (const auto& p : parameters) Touch(p);
        });
        // The value's lowest bit picks the answer, so the input reaches both outcomes: 3 gives no
        // parameter, 4 gives an Int32 of 4 carrying the unknown tag.
        s->GetNonstandardType.Set([](const std::string&, const std::string& tag, std::int32_t value,
                                     const std::string&, std::int64_t) {
            if (value & 1) return std::optional<ObrelOSC::OSCParameter>();
            ObrelOSC::OSCParameter p(ObrelOSC::OSCParameterType::Int32, value);
            p.SetTypeTag(tag);
            return std::optional<ObrelOSC::OSCParameter>(p);
        });
        s->BundleArrivedLate.Set([](auto&&...) { return true; });
        return s;
    }();
    return *socket;
}

}  // namespace

// Bits 1 to 8 of the first byte set the four options and 16 adds the run with a parent time. A
// first byte of 5 accepts missing type tags and discards late bundles, with the other two off.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    ObrelOSC::OSCUDPSocket& socket = Socket();
    const std::uint8_t options = data[0];
    // All four options are assigned for every input, because the socket outlives the call and
    // would otherwise keep the last input's settings.
    socket.AcceptMissingTypeTag = options & 1;
    socket.ProcessNonstandardTypes = options & 2;
    socket.DiscardLateBundles = options & 4;
    socket.EnforceBundleTimeTagOrder = options & 8;
    const std::span<const std::uint8_t> packet(data + 1, size - 1);
    // The same bytes go to the bundle reader and, below, to the method reader, whatever they start
    // with, so each also gets packets of the other's kind. An input of one byte gives an empty
    // packet.
    ObrelOSC::ProcessBundle(&socket, nullptr, packet, "127.0.0.1", 8000);
    // A fixed parent time, not the clock's, keeps this value the same when an input is run again.
    const ObrelOSC::OSCTimeTag parent(2020, 1, 1);
    if (options & 16) ObrelOSC::ProcessBundle(&socket, &parent, packet, "127.0.0.1", 8000);
    ObrelOSC::ProcessMethod(&socket, packet, "127.0.0.1", 8000);
    return 0;
}
