/*
 * Turns a message or a bundle tree into OSC wire bytes, all appended to one output string. OSCData
 * starts the walk, AppendContainer picks the form by dynamic type, and bundles recurse through it
 * for their elements. The list of open bundles, shared down the recursion, is what detects a
 * cycle.
 */
#include "osc/OSCContainer.h"

#include <algorithm>
#include <vector>

#include "osc/OSCBundle.h"
#include "osc/OSCMethod.h"
#include "platform/Errors.h"

namespace ObrelOSC {
namespace {

void AppendMessage(const OSCMethod& message, std::string& out) {
    out += Align32Bit(message.Name, true);
    // Always a type-tag string, "," alone for no arguments: liblo and the console refuse a
    // bare address.
    std::string tags = ",";
    // Collected apart from the tags, because the complete tag string precedes the first argument
    // byte.
    std::string arguments;
    for (const OSCParameter& parameter : message.Parameters) {
        tags += parameter.TypeTag();
        if (parameter.HasRawData()) arguments += parameter.RawDataBytes();
    }
    out += Align32Bit(tags, true);
    out += Align32Bit(arguments, false);
}

void AppendContainer(const OSCContainer& container, std::string& out,
                     std::vector<const OSCBundle*>& open);

void AppendBundle(const OSCBundle& bundle, std::string& out, std::vector<const OSCBundle*>& open) {
    // A bundle inside itself has no finite wire form.
    if (std::find(open.begin(), open.end(), &bundle) != open.end())
        throw platform::RuntimeException("an OSC bundle contains itself");
    // Holds only the bundles on the current path, so one bundle may appear twice as a sibling
    // without being taken for a cycle.
    open.push_back(&bundle);
    // Length 8 takes in the literal's terminating zero, which is part of the marker.
    out.append("#bundle", 8);
    std::uint8_t tag[8];
    (bundle.TimeTag ? *bundle.TimeTag : OSCTimeTag()).WriteBundleValue(tag);
    out.append(reinterpret_cast<const char*>(tag), 8);
    for (const auto& element : bundle.Contents) {
        if (!element) throw platform::NilObjectException("an OSC bundle holds no element");
        // An element's size is known only after it is written, so four bytes are reserved here and
        // filled in afterwards.
        const std::size_t sizeAt = out.size();
        out.append(4, '\0');
        AppendContainer(*element, out, open);
        const auto size = static_cast<std::uint32_t>(out.size() - sizeAt - 4);
        // Big-endian, not counting the size field itself: 300 bytes give 0, 0, 1, 44.
        for (int i = 0; i < 4; ++i) out[sizeAt + i] = static_cast<char>(size >> (24 - 8 * i));
    }
    open.pop_back();
}

void AppendContainer(const OSCContainer& container, std::string& out,
                     std::vector<const OSCBundle*>& open) {
    if (const auto* message = dynamic_cast<const OSCMethod*>(&container)) {
        AppendMessage(*message, out);
    } else if (const auto* bundle = dynamic_cast<const OSCBundle*>(&container)) {
        AppendBundle(*bundle, out, open);
    }
}

}  // namespace

std::string OSCContainer::OSCData() const {
    std::string out;
    std::vector<const OSCBundle*> open;
    AppendContainer(*this, out, open);
    return out;
}

void OSCBundle::AddBundle(std::vector<std::shared_ptr<OSCContainer>> contents) {
    Contents.push_back(std::make_shared<OSCBundle>(std::move(contents)));
}

void OSCBundle::AddMethod(std::string name, std::vector<OSCParameter> parameters) {
    Contents.push_back(std::make_shared<OSCMethod>(std::move(name), std::move(parameters)));
}

}  // namespace ObrelOSC
