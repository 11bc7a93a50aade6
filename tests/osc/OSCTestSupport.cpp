/*
 * Supplies what the OSC tests send and compare. Message and Bundle return wire bytes as strings,
 * and the result of Message can serve as an element of Bundle. Describe turns an argument list
 * into one line of text, and a handler installed by Recorder::Attach uses it to log messages, so a
 * test can check an exchange by comparing strings.
 */
#include "tests/osc/OSCTestSupport.h"

#include <cstdio>

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCParameterType;

namespace osctest {

std::string Describe(const std::vector<OSCParameter>& parameters) {
    std::string out;
    for (const OSCParameter& p : parameters) {
        if (!out.empty()) out += ' ';
        const std::string tag = p.TypeTag();
        out += tag;
        // %g keeps six significant digits: 8.0 gives ":8" and 0.1234567 gives ":0.123457", so
        // values that differ further down look alike.
        char buffer[64];
        switch (p.Type()) {
            case OSCParameterType::Int32:
                out += ":" + std::to_string(p.Int32Value());
                break;
            case OSCParameterType::Int64:
                out += ":" + std::to_string(p.Int64Value());
                break;
            case OSCParameterType::Float:
                std::snprintf(buffer, sizeof buffer, ":%g", p.FloatValue());
                out += buffer;
                break;
            case OSCParameterType::Double:
                std::snprintf(buffer, sizeof buffer, ":%g", p.DoubleValue());
                out += buffer;
                break;
            case OSCParameterType::String:
            case OSCParameterType::Symbol:
            case OSCParameterType::Character:
                out += ":" + p.StringValue();
                break;
            case OSCParameterType::Blob:
                out += ":" + p.BlobValue();
                break;
            // The tag appended above already says it all, as in "T" or "N", so no value follows.
            case OSCParameterType::Boolean:
            case OSCParameterType::Nil:
            case OSCParameterType::Impulse:
                break;
            default:
                out += ":" + testsupport::ToHex(p.RawDataBytes());
                break;
        }
    }
    return out;
}

std::string Message(const std::string& address, std::vector<OSCParameter> parameters) {
    return ObrelOSC::OSCMethod(address, std::move(parameters)).OSCData();
}

std::string Bundle(const std::vector<std::string>& elements, const std::string& timeTag) {
    // The explicit length keeps the NUL that ends the eight-byte header; without it the string
    // would stop after seven characters.
    std::string out("#bundle\0", 8);
    out += timeTag;
    for (const std::string& element : elements) {
        const auto size = static_cast<std::uint32_t>(element.size());
        // The size goes out high byte first: 20 becomes 00 00 00 14.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(size >> (24 - 8 * i)));
        out += element;
    }
    return out;
}

void Recorder::Attach(ObrelOSC::OSCSocketBase& socket) {
    // The handlers hold this, so the Recorder must stay in place while the socket can still raise
    // events.
    socket.MethodInvoked.Set([this](const std::string& address,
                                    const std::vector<OSCParameter>& parameters, const std::string&,
                                    std::int64_t) {
        ++dispatched;
        // Keeps the vector's address, not a copy: fit for telling whether two calls got the same
        // vector, but not for reading once that vector is gone.
        parameterArrays.push_back(&parameters);
        log.push_back(parameters.empty() ? address : address + " " + Describe(parameters));
    });
    socket.ReceivedBrokenBundle.Set(
        [this](const platform::ByteBlock& data, const std::string&, std::int64_t) {
            log.push_back("broken " + testsupport::ToHex(data.Bytes()));
        });
    socket.GetNonstandardType.Set([this](const std::string&, const std::string& tag,
                                         std::int32_t value, const std::string&, std::int64_t) {
        log.push_back("nonstandard " + tag + " " + std::to_string(value));
        return std::optional<OSCParameter>();
    });
}

}  // namespace osctest
