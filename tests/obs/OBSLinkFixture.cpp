/*
 * Builds a small application for the OBS link to show itself in, and reads back what it shows as
 * one value. The constructor puts up the menu bar, registers the recording app and sets the strip
 * before it ties the link to them, so the link finds its places ready. Now() then gathers the menu
 * items' and the strip's state for a test to compare.
 */
#include "tests/obs/OBSLinkFixture.h"

#include <ostream>

#include "app/OBSLinkViews.h"
#include "controls/winStopRecordingPopover.h"
#include "platform/Label.h"

namespace obstest {

namespace {

const char* const kItems[] = {"CameraOBSRecord", "CameraOBSPause", "CameraOBSResume",
                              "CameraOBSStop", "CameraOBSSettings"};

// The strip's state is write-only; its text colour tells the states the link uses apart.
std::int64_t StateOf(const UIConnection& strip) {
    // Each state is set on a fresh strip and the text colours are compared. The first match wins,
    // and a colour that none of the three gives comes back as -1.
    for (std::int64_t state : {3, 4, 5}) {
        UIConnection reference;
        reference.SetState(state);
        if (reference.leader->TextColour() == strip.leader->TextColour()) return state;
    }
    return -1;
}

bool EnabledOf(const char* name) { return platform::ApplicationMenuItem(name)->Enabled(); }

}  // namespace

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.caption << ", R" << s.record << " P" << s.pause << " E" << s.resume
               << " S" << s.stop << ", " << s.strip << " (" << s.stripState << ")}";
}

LinkWorld::LinkWorld()
    : strip(new UIConnection(&window)), bar(std::make_shared<platform::MenuBar>()) {
    auto video = std::make_shared<platform::MenuItem>("Video");
    video->SetName("CameraMenu");
    for (const char* name : kItems) {
        auto item = std::make_shared<platform::MenuItem>(name);
        item->SetName(name);
        item->SetAutoEnabled(false);
        video->AddMenu(item);
    }
    bar->AddMenu(video);
    platform::SetApplicationMenuBar(bar);
    RecordingApp::Registered.Set(&app);
    strip->SetValue(std::string("OBS Disconnected"));
    strip->SetState(4);
    ShowOBSLinkInApplication(link);
    ShowOBSLinkOnStrip(link, *strip);
}

LinkWorld::~LinkWorld() {
    // The link closes first, while the strip, the menu bar and the registered app it shows in are
    // still there.
    link.Close();
    if (app.popover) app.popover->Close();
    RecordingApp::Registered.Clear();
    platform::SetApplicationMenuBar(nullptr);
}

Shown LinkWorld::Now() const {
    // The values go into Shown by position. The four flags are all bools, so two of them swapped
    // would still compile and only fail the comparisons.
    return {platform::ApplicationMenuItem("CameraOBSSettings")->Text(),
            EnabledOf("CameraOBSRecord"),
            EnabledOf("CameraOBSPause"),
            EnabledOf("CameraOBSResume"),
            EnabledOf("CameraOBSStop"),
            strip->leader->Text().toStdString(),
            StateOf(*strip)};
}

void LinkWorld::OpenPrompt() {
    auto* prompt = winStopRecordingPopover::Instance();
    prompt->show();
}

}  // namespace obstest
