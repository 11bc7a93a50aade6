/*
 * Connects the OBS link's events to the places that show them. The link's state picks one row of
 * caption and enabled commands for the Video menu, while separate events close the stop-recording
 * prompt and set the application's recording state. The menu items and the application are looked
 * up anew at each event, so these handlers keep no pointers to them. The strip's handler does keep
 * one, and it is guarded.
 */
#include "app/OBSLinkViews.h"

#include <QPointer>
#include <cstdint>
#include <memory>

#include "controls/RecordingApp.h"
#include "controls/UIConnection.h"
#include "controls/winStopRecordingPopover.h"
#include "obs/OBSSocket.h"
#include "platform/Menu.h"

namespace {

// What the Video menu's OBS items show in one state of the link.
struct OBSMenuShown {
    const char* caption;
    bool record, pause, resume, stop;
};

OBSMenuShown MenuShownIn(OBSLinkState state) {
    switch (state) {
        case OBSLinkState::Connected:
            // OBS has not told its record state yet: every command is offered.
            return {"OBS Connected!", true, true, true, true};
        case OBSLinkState::Recording:
            return {"OBS Recording...", false, true, false, true};
        case OBSLinkState::Paused:
            return {"OBS Paused...", false, false, true, true};
        case OBSLinkState::Stopped:
            return {"OBS Connected...", true, false, false, false};
        // Shares the return below with any value outside the enumeration, so an unexpected state
        // offers no command.
        case OBSLinkState::Disconnected:
            break;
    }
    return {"OBS Disconnected...", false, false, false, false};
}

// Null when there is no menu bar, which is checked before the item is asked for; callers skip a
// null item.
std::shared_ptr<platform::MenuItem> MenuItemNamed(const char* name) {
    if (!platform::ApplicationMenuBar()) return nullptr;
    return platform::ApplicationMenuItem(name);
}

void SetItemEnabled(const char* name, bool enabled) {
    if (auto item = MenuItemNamed(name)) item->SetEnabled(enabled);
}

void ShowInMenu(OBSLinkState state) {
    const OBSMenuShown shown = MenuShownIn(state);
    if (auto item = MenuItemNamed("CameraOBSSettings")) item->SetText(shown.caption);
    SetItemEnabled("CameraOBSRecord", shown.record);
    SetItemEnabled("CameraOBSPause", shown.pause);
    SetItemEnabled("CameraOBSResume", shown.resume);
    SetItemEnabled("CameraOBSStop", shown.stop);
}

void CloseStopRecordingPrompt() {
    RecordingApp* app = RecordingApp::Registered.Get();
    if (!app) return;
    if (winStopRecordingPopover* prompt = app->StopRecordingPopover()) prompt->Close();
}

void SetAppRecording(bool recording) {
    if (RecordingApp* app = RecordingApp::Registered.Get()) app->SetRecording(recording);
}

}  // namespace

void ShowOBSLinkInApplication(OBSSocket& link) {
    link.StateChanged.Set(ShowInMenu);
    link.StopRecordingPromptClosing.Set(CloseStopRecordingPrompt);
    link.RecordingChanged.Set(SetAppRecording);
}

void ShowOBSLinkOnStrip(OBSSocket& link, UIConnection& strip) {
    // The QPointer turns null when the strip is destroyed, so the link may outlive the main
    // window's strip. A plain reference captured here would dangle.
    link.StripChanged.Set(
        [strip = QPointer<UIConnection>(&strip)](const std::string& text, EOS::ConsoleState state) {
            if (!strip) return;
            strip->SetValue(text);
            strip->SetState(static_cast<std::int64_t>(state));
        });
}
