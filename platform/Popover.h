#pragma once
// A small window attached to a control: shown just below the control (or above it when there
// is no room below), it closes when it loses activation unless told not to. There is at most
// one open popover of each kind: Instance<T>() gives the open one or makes a new one.
#include <QPointer>
#include <QWidget>
#include <map>
#include <typeindex>

#include "platform/Event.h"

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

    // Shows the popover attached to anchor on the preferred edge, and activates it.
    void ShowAnchored(QWidget* anchor, Edge preferred = Edge::Below);
    QWidget* Anchor() const { return anchor_; }

    void SetClosesOnDeactivation(bool closes) { closesOnDeactivation_ = closes; }
    bool ClosesOnDeactivation() const { return closesOnDeactivation_; }

    // Closes the popover; it is deleted later on the event loop.
    void Close();
    bool IsClosed() const { return closed_; }

protected:
    // What a kind of popover does as it closes; raises Closing.
    virtual void Event_Closing() { Closing(); }

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static std::map<std::type_index, QPointer<Popover>>& Open();
    void Forget();

    QPointer<QWidget> anchor_;
    bool closesOnDeactivation_ = true;
    bool closed_ = false;
};

}  // namespace platform
