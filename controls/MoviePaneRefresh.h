#pragma once
// A movie player pane as the application reaches it after a camera change: its control bar
// shows again whether a camera is in use.
class MoviePaneRefresh {
public:
    virtual ~MoviePaneRefresh() = default;
    virtual void RefreshControls() = 0;
};
