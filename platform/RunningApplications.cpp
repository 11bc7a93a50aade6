/*
 * Lists the desktop's applications by reading window properties from the X server, and brings one
 * forward by asking the window manager. Applications and Activate each open a connection of their
 * own and drop it on return, so nothing is kept between calls except the window ids in the
 * caller's list. Without a reachable X server the list is empty and activation does nothing. The
 * program's own state and windows are handled through Qt instead, and a fake can stand in for the
 * whole.
 */
#include "platform/RunningApplications.h"

// xcb's headers stay in this file: their names must not meet ours.
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// A desktop holds a few hundred windows at most; a longer list is not read past this.
constexpr std::uint32_t kMaxWindows = 4096;
// WM_CLASS holds two short names.
constexpr std::uint32_t kMaxClassBytes = 1024;
// A switch the user made, in the activation message's source field.
constexpr std::uint32_t kSourceUser = 2;

// Lets unique_ptr close the connection on every return path, including the failed ones:
// xcb_connect returns an object that must be disconnected even when it carries an error.
struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// The connection and the root window of its default screen; none without an X server.
struct Display {
    Connection connection;
    xcb_window_t root = 0;
};

std::optional<Display> OpenDisplay() {
    const char* name = std::getenv("DISPLAY");
    // An unset or empty DISPLAY ends here, before any connection is tried.
    if (!name || !*name) return std::nullopt;
    int screenNumber = 0;
    Connection connection(xcb_connect(name, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get())) return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // xcb_connect reports the default screen as an index, while the roots can only be walked one
    // by one. For screen 1 the loop advances once; running out of screens leaves rem at 0 and no
    // display is returned.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) return std::nullopt;
    return Display{std::move(connection), screens.data->root};
}

// Looks the name up without creating it: the 1 asks for existing atoms only, so a name no client
// has used gives XCB_ATOM_NONE, which callers treat as the property being absent.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The property's bytes when it has the type and format asked for.
std::optional<std::string> Property(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                                    std::uint32_t maxBytes) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    // The server counts the length in 4-byte units, whatever the format, hence the division. The 0
    // before the window leaves the property in place after reading.
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, type, 0, maxBytes / 4);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // On a type mismatch the server still replies, with the actual type and no value, so a reply
    // alone does not prove the property is usable. A missing property has type none and fails here
    // too.
    if (!reply || reply->type != type || reply->format != format) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return std::string();
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(length));
}

std::vector<std::uint32_t> WindowList(xcb_connection_t* connection, xcb_window_t root,
                                      std::string_view propertyName) {
    std::vector<std::uint32_t> windows;
    auto bytes = Property(connection, root, Atom(connection, propertyName), XCB_ATOM_WINDOW, 32,
                          kMaxWindows * 4);
    if (!bytes) return windows;
    // Format 32 values arrive as 4 bytes each in the host's byte order, so they are copied
    // straight over: 12 bytes make three window ids.
    windows.resize(bytes->size() / 4);
    std::memcpy(windows.data(), bytes->data(), windows.size() * 4);
    return windows;
}

// The class part of WM_CLASS ("instance\0class\0").
std::string WindowClass(xcb_connection_t* connection, xcb_window_t window) {
    auto bytes =
        Property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, kMaxClassBytes);
    if (!bytes) return {};
    // The first NUL ends the instance part. Without one there is no class part, and the name comes
    // back empty, as it does for a window lacking the property.
    const std::size_t end = bytes->find('\0');
    if (end == std::string::npos) return {};
    std::string name = bytes->substr(end + 1);
    if (const std::size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
    return name;
}

std::optional<std::uint32_t> WindowPid(xcb_connection_t* connection, xcb_window_t window,
                                       xcb_atom_t pidAtom) {
    auto bytes = Property(connection, window, pidAtom, XCB_ATOM_CARDINAL, 32, 4);
    // The property may exist and hold nothing, which Property returns as an empty string.
    if (!bytes || bytes->size() < 4) return std::nullopt;
    std::uint32_t pid = 0;
    std::memcpy(&pid, bytes->data(), 4);
    return pid;
}

// Prefers Qt's active window. When the program has none, takes the first visible top-level window
// that is not a popup or tooltip, and null when there is no such window.
QWidget* FrontWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip) return window;
    }
    return nullptr;
}

class DesktopApplications : public RunningApplications {
public:
    bool IsFrontProgram() const override {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }

    void BringFrontWindowForward() override {
        QWidget* window = FrontWindow();
        if (!window) return;
        window->raise();
        window->activateWindow();
    }

    // Groups the managed windows into applications, in the order their first windows appear in the
    // client list. Two processes of the same class stay separate entries.
    std::vector<RunningApplication> Applications() override {
        std::vector<RunningApplication> applications;
        auto display = OpenDisplay();
        if (!display) return applications;
        xcb_connection_t* connection = display->connection.get();
        const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
        // Class and process, or class and window for a window that names no process.
        std::map<std::pair<std::string, std::uint64_t>, std::size_t> byKey;
        for (std::uint32_t window : WindowList(connection, display->root, "_NET_CLIENT_LIST")) {
            std::string name = WindowClass(connection, window);
            const std::optional<std::uint32_t> pid = WindowPid(connection, window, pidAtom);
            // Process ids fit in 32 bits, so setting bit 32 keeps window keys apart from them: pid
            // 1234 stays 1234, while window 0x1400003 without a pid becomes 0x101400003 and forms
            // an entry of its own.
            const std::uint64_t owner = pid ? *pid : (std::uint64_t{1} << 32) | window;
            // The map holds a position in the vector rather than a pointer, since push_back may
            // move the elements. The key takes a copy of name, which leaves the original free to
            // be moved into the new entry.
            auto [entry, added] = byKey.try_emplace({name, owner}, applications.size());
            if (added) applications.push_back({std::move(name), {}});
            applications[entry->second].Windows.push_back(window);
        }
        return applications;
    }

    void Activate(const RunningApplication& application) override {
        auto display = OpenDisplay();
        if (!display) return;
        xcb_connection_t* connection = display->connection.get();
        const xcb_atom_t activeWindow = Atom(connection, "_NET_ACTIVE_WINDOW");
        if (activeWindow == XCB_ATOM_NONE) return;
        // Bottom window first, so the one on top stays on top.
        for (std::uint32_t window :
             WindowList(connection, display->root, "_NET_CLIENT_LIST_STACKING")) {
            // Walking the current stacking list and picking from it also skips windows that have
            // closed since the application was listed.
            if (std::find(application.Windows.begin(), application.Windows.end(), window) ==
                application.Windows.end()) {
                continue;
            }
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = activeWindow;
            message.data.data32[0] = kSourceUser;
            message.data.data32[1] = XCB_CURRENT_TIME;
            // The request goes to the root window under the substructure masks, which is where a
            // window manager listens for it; the window concerned is named inside the message.
            xcb_send_event(
                connection, 0, display->root,
                XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                reinterpret_cast<const char*>(&message));
        }
        // A round trip, so the messages are in before the connection closes.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
};

// Not owned: whoever sets it keeps it alive until it is replaced or reset to null.
RunningApplications* fake = nullptr;

}  // namespace

// The desktop instance is built on the first call, even when a fake answers. Callers that keep the
// reference do not see a later SetFake.
RunningApplications& RunningApplications::Current() {
    static DesktopApplications desktop;
    return fake ? *fake : desktop;
}

void RunningApplications::SetFake(RunningApplications* replacement) { fake = replacement; }

}  // namespace platform
