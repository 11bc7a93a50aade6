#pragma once
// A small window attached to a control: shown on the preferred edge of the control (the other
// edge when there is no room there), within the control's window where it fits and always
// within the screen; or on its own, centred on a window. It closes when it loses activation
// unless told not to. A popover the user opens takes the keyboard; one the program shows by
// itself does not (Dialogs::ShowByItself). There is at most one open popover of each kind:
// Instance<T>() gives the open one or makes a new one.
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <typeindex>

#include "platform/Colour.h"
#include "platform/Event.h"

class QPushButton;

namespace platform {

class Popover : public QWidget {
public:
    enum class Edge { Below, Above };

    explicit Popover(QWidget* parent = nullptr);
    ~Popover() override;

    // Raised once when the popover closes, by whatever means.
    platform::Event<void()> Closing;

    // The open popover of kind T, or a new one (which becomes the open one).
    template <typename T>
    static T* Instance() {
        auto it = Open().find(std::type_index(typeid(T)));
        if (it != Open().end() && it->second) return static_cast<T*>(it->second.data());
        auto* popover = new T();
        Open()[std::type_index(typeid(T))] = popover;
        return popover;
    }
    // The open popover of kind T, or null; makes none.
    template <typename T>
    static T* OpenInstance() {
        auto it = Open().find(std::type_index(typeid(T)));
        return it != Open().end() ? static_cast<T*>(it->second.data()) : nullptr;
    }

    // Shows the popover attached to anchor on the preferred edge, and activates it unless it is
    // shown by itself.
    void ShowAnchored(QWidget* anchor, Edge preferred = Edge::Below);
    QWidget* Anchor() const { return anchor_; }
    // Shows the popover where it stands, attached to nothing, and activates it unless it is
    // shown by itself.
    void ShowInPlace();
    // Shows the popover attached to nothing, centred on the window over (the primary screen
    // when null), with a title bar and frame when framed; activates it unless it is shown by
    // itself. A popover that is already showing is only raised (and activated).
    void ShowCentred(QWidget* over, bool framed);

    // A popover the program shows by itself, not at the user's click: it shows without taking
    // the keyboard or the activation (Dialogs::ShowByItself).
    void SetShownByItself(bool byItself) { shownByItself_ = byItself; }
    bool ShownByItself() const { return shownByItself_; }

    // Return presses the default button and Escape the cancel button (either may be null).
    void SetDefaultButton(QPushButton* button);
    void SetCancelButton(QPushButton* button);

    // A fixed background colour, painted whatever the palette says; none: the palette's.
    void SetBackgroundColour(std::optional<Colour> colour);

    void SetClosesOnDeactivation(bool closes) { closesOnDeactivation_ = closes; }
    bool ClosesOnDeactivation() const { return closesOnDeactivation_; }

    // Closes the popover; it is deleted later on the event loop.
    void Close();
    bool IsClosed() const { return closed_; }

protected:
    // What a kind of popover does once, before it is first shown. An exception closes the
    // popover and goes on to the caller of the show.
    virtual void Event_Opening() {}
    // What a kind of popover does when it stops being the active window, while it closes on
    // deactivation; closes it.
    virtual void Event_Deactivated() { Close(); }
    // What a kind of popover does as it closes; raises Closing.
    virtual void Event_Closing() { Closing(); }

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static std::map<std::type_index, QPointer<Popover>>& Open();
    void Forget();
    void RunOpening();
    void Present();

    QPointer<QWidget> anchor_;
    QPointer<QPushButton> defaultButton_;
    QPointer<QPushButton> cancelButton_;
    std::optional<Colour> background_;
    bool opened_ = false;
    bool closesOnDeactivation_ = true;
    bool shownByItself_ = false;
    bool closed_ = false;
};

}  // namespace platform
