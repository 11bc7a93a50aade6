#pragma once
// What the console link's tests share: argument builders, show data registered for the test,
// a link that records what it sends, spies on every event of the link, and the sentinels that
// tell a link and a fake console are done with each other.
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/EOSOSC.h"
#include "osc/OSCMethod.h"
#include "osc/OSCSocket.h"
#include "show/CueListRow.h"
#include "show/ShowData.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/TestSupport.h"

namespace linktest {

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCParameterType;
using Args = std::vector<OSCParameter>;

inline OSCParameter Int(int value) { return OSCParameter(OSCParameterType::Int32, value); }
inline OSCParameter Flt(float value) { return OSCParameter(OSCParameterType::Float, value); }
inline OSCParameter Dbl(double value) { return OSCParameter(OSCParameterType::Double, value); }
inline OSCParameter Str(const std::string& value) {
    return OSCParameter(OSCParameterType::String, value);
}
inline OSCParameter Bool(bool value) { return OSCParameter(OSCParameterType::Boolean, value); }
inline OSCParameter Nil() { return OSCParameter(); }
inline float NaN() { return std::numeric_limits<float>::quiet_NaN(); }

template <typename T>
std::string Text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Show data registered for the life of the object.
class ScopedShow {
public:
    ScopedShow() { RegisteredShow.Set(&data); }
    ~ScopedShow() { RegisteredShow.Clear(); }
    ShowData data;
};

// A cue-list row that remembers what was done to it.
class FakeRow : public CueListRow {
public:
    void SetCueNumber(const std::string& text) override { number = text; }
    void SetCueLabel(const std::string& text) override { label = text; }
    void SetProgress(const std::string&) override {}
    void SetTime(const std::string& text) override { time = text; }
    void SetDuration(double) override {}
    void SetVisible(bool value) override { visible = value; }
    void Close() override { closed = true; }
    std::string number, label, time;
    bool visible = true;
    bool closed = false;
};

// A link whose sends are recorded ("address i:1 ...") and, when passOn is set, also written.
class RecordingLink : public EOSOSC {
public:
    void Send(const ObrelOSC::OSCContainer& container) override {
        if (auto* method = dynamic_cast<const ObrelOSC::OSCMethod*>(&container)) {
            std::string record = method->Name;
            for (const auto& parameter : method->Parameters) {
                record += " i:" + std::to_string(parameter.Int32Value());
            }
            sent.push_back(record);
        }
        if (passOn) EOSOSC::Send(container);
    }
    std::vector<std::string> sent;
    bool passOn = false;
};

// Every event of the link, written into one log in the order raised.
inline void SpyOnEvents(EOSOSC& link, std::vector<std::string>& log) {
    link.ActiveCueChanged.Set(
        [&](double cue) { log.push_back("ActiveCueChanged(" + Text(cue) + ")"); });
    link.ActiveCueNumber.Set([&](int list, double cue, float progress) {
        log.push_back("ActiveCueNumber(" + Text(list) + "," + Text(cue) + "," + Text(progress) +
                      ")");
    });
    link.ActiveCueProgress.Set(
        [&](float p) { log.push_back("ActiveCueProgress(" + Text(p) + ")"); });
    link.ActiveCueText.Set(
        [&](const std::string& t) { log.push_back("ActiveCueText(" + t + ")"); });
    link.CommandLine.Set([&](int user, const std::string& text) {
        log.push_back("CommandLine(" + Text(user) + "," + text + ")");
    });
    link.Cue.Set(
        [&](int list, double cue) { log.push_back("Cue(" + Text(list) + "," + Text(cue) + ")"); });
    link.CueDeleted.Set([&](double cue) { log.push_back("CueDeleted(" + Text(cue) + ")"); });
    link.Macro.Set([&](int macro) { log.push_back("Macro(" + Text(macro) + ")"); });
    link.ShowName.Set([&](const std::string& name) { log.push_back("ShowName(" + name + ")"); });
    link.StateBlind.Set([&] { log.push_back("StateBlind"); });
    link.StateLive.Set([&] { log.push_back("StateLive"); });
    link.UserID.Set([&](int user) { log.push_back("UserID(" + Text(user) + ")"); });
    // Answers False, as for a command the owner does not take.
    link.ZevrinCommand.Set([&](const std::string& address, const Args& arguments) {
        log.push_back("ZevrinCommand(" + address + "," + Text(arguments.size()) + ")");
        return false;
    });
}

inline std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    for (const auto& item : items) joined += (joined.empty() ? "" : "; ") + item;
    return joined;
}

using testsupport::WaitFor;

// True once the link has read everything the console sent before the call, and the console has
// read everything the link sent in answer: the sentinel for a check that nothing more comes. It
// borrows the link's ZevrinCommand event, so a test that spies on that event cannot use it.
inline bool ExchangeSentinels(EOSOSC& link, fakeconsole::FakeConsole& console) {
    bool heard = false;
    link.ZevrinCommand.Set([&](const std::string& address, const Args&) {
        heard = heard || address == "/Zevrin/Sentinel";
        return true;
    });
    console.Send("/Zevrin/Sentinel", {});
    const bool read = WaitFor([&] { return heard; });
    link.ZevrinCommand.Clear();
    if (!read) return false;
    const std::size_t before = console.CountRequests("/zevrin/sentinel");
    ObrelOSC::SendOSCMethod(&link, "/zevrin/sentinel", {});
    return WaitFor([&] { return console.CountRequests("/zevrin/sentinel") == before + 1; });
}

}  // namespace linktest
