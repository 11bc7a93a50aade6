/*
 * Holds one unowned pointer, null at first; each Register call replaces it.
 */
#include "controls/RecordingApp.h"

namespace {
RecordingApp* registered = nullptr;
}

RecordingApp* RecordingApp::Get() { return registered; }

void RecordingApp::Register(RecordingApp* app) { registered = app; }
