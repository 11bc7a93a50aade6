#pragma once
// Menus with named items. One tree of MenuItem under a MenuBar is the program's only menu
// structure; every window that carries the bar shows a QMenuBar mirroring it, with one QAction
// per item shared by all windows. A choice reaches the handler registered under the item's name:
// the front window's first, then the application's, then the bar's own defaults.
//
// Conventions kept from the menus' written form:
// - a caption keeps "&" before its mnemonic letter; "-" makes the item a separator;
// - a shortcut is written as modifier words and a key joined by "+" ("Cmd+Option+1", "del"):
//   "Cmd" and "Control" become Ctrl, "Option" becomes Alt, "Shift" stays, "del" is Delete;
// - check marks change only when code sets them: choosing an item never toggles its mark.
#include <QKeySequence>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"
#include "platform/Variant.h"

class QAction;
class QMenuBar;
class QWidget;

namespace platform {

class MenuBar;

// A menu, submenu header, command or separator. Held by std::shared_ptr; a parent holds its
// children, a child links back weakly. An item with children shows as a submenu.
class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    MenuItem();
    // An item with its caption already set.
    explicit MenuItem(std::string text);
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    // Raised when the user chooses this item, before any handler registered under its name.
    // True: the choice was handled here. An item with a handler here counts as answered for
    // automatic enabling.
    platform::Event<bool()> MenuItemSelected;

    const std::string& Name() const { return name_; }
    void SetName(std::string name);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    bool IsSeparator() const { return text_ == "-"; }

    // On: enabled exactly when a handler answers the item, and always for a menu or submenu
    // header; worked out at each opening of the menus and before each shortcut, unless the menus'
    // hook set the state itself. Off: enabled only as code sets it. A new item is auto-enabled.
    bool AutoEnabled() const { return autoEnabled_; }
    void SetAutoEnabled(bool autoEnabled);
    // The state shown. A new item is disabled until code or automatic enabling enables it.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // The written shortcut; empty when none. IsShortcutSet tells "set to empty" from "never set".
    std::string Shortcut() const { return shortcut_.value_or(std::string()); }
    bool IsShortcutSet() const { return shortcut_.has_value(); }
    void SetShortcut(std::string shortcut);
    // The shortcut works from every window of the program, not only from those the bar is
    // attached to (a popover, full screen); the front window's handlers answer it as ever.
    bool ShortcutInEveryWindow() const { return shortcutInEveryWindow_; }
    void SetShortcutInEveryWindow(bool everywhere);

    // Items that share a name are told apart by their index; -1 when none was set.
    int Index() const { return index_.value_or(-1); }
    bool HasIndex() const { return index_.has_value(); }
    void SetIndex(int index);

    bool HasCheckMark() const { return checked_; }
    void SetHasCheckMark(bool checked);

    // A new item with this one's caption, tag, check mark, enabled state and choice handler,
    // for showing the same choice in another menu.
    std::shared_ptr<MenuItem> Copy() const;

    const platform::Variant& Tag() const { return tag_; }
    void SetTag(platform::Variant tag) { tag_ = std::move(tag); }

    // Children, in display order.
    void AddMenu(std::shared_ptr<MenuItem> item);
    // Inserts at `position` (0 to Count()); throws OutOfBoundsException outside.
    void AddMenuAt(int position, std::shared_ptr<MenuItem> item);
    // Throws OutOfBoundsException for a position outside 0 to Count() - 1.
    void RemoveMenuAt(int position);
    std::shared_ptr<MenuItem> MenuAt(int position) const;
    int Count() const { return static_cast<int>(children_.size()); }
    const std::vector<std::shared_ptr<MenuItem>>& Children() const { return children_; }
    // Takes the item out of its parent's menu.
    void Close();

    // The direct child of that name, or null.
    std::shared_ptr<MenuItem> Child(std::string_view name) const;
    // The first item of that name (and index) at any depth below this one, or null.
    std::shared_ptr<MenuItem> FindItem(std::string_view name) const;
    std::shared_ptr<MenuItem> FindItem(std::string_view name, int index) const;

    std::shared_ptr<MenuItem> Parent() const { return parent_.lock(); }
    // The bar this item hangs under, or null while it is detached.
    MenuBar* Bar();

    // The QAction that every window's menus share for this item.
    QAction* Action() const { return action_.get(); }

private:
    friend class MenuBar;

    void SetEnabledState(bool enabled);
    void NotifyStructureChanged();
    void NotifyAppearanceChanged();
    void OnTriggered();

    std::string name_;
    std::string text_;
    bool autoEnabled_ = true;
    bool enabled_ = false;
    bool visible_ = true;
    bool checked_ = false;
    std::optional<std::string> shortcut_;
    bool shortcutInEveryWindow_ = false;
    std::optional<int> index_;
    platform::Variant tag_;
    // The refresh during which code last set the enabled state; automatic enabling leaves
    // such an item alone for the rest of that refresh.
    unsigned enabledSetInRefresh_ = 0;

    std::weak_ptr<MenuItem> parent_;
    std::vector<std::shared_ptr<MenuItem>> children_;
    std::unique_ptr<QAction> action_;
};

// Menu handlers registered by item name on one owner (a window, the application). One handler
// serves every item of a name; an indexed item's handler receives the item's index. A handler
// returns true when it handled the choice.
class MenuHandlers {
public:
    void Add(const std::string& name, std::function<bool()> handler);
    void AddIndexed(const std::string& name, std::function<bool(int index)> handler);
    void Remove(const std::string& name);
    void Clear() { handlers_.clear(); }
    bool Has(std::string_view name) const;
    // Runs the handler of `name` with `index`; false when there is none or it did not handle.
    bool Invoke(std::string_view name, int index) const;

private:
    std::map<std::string, std::function<bool(int index)>, std::less<>> handlers_;
};

class MenuBarWindow;
class OtherWindowsKeys;

// The root of the tree. A window shows it once attached; the application's hook runs each time
// a menu is about to open and before a shortcut is looked up, so enabled states, check marks and
// run-time items are current when the user sees or uses them.
class MenuBar : public MenuItem {
public:
    MenuBar();
    ~MenuBar() override;

    // The application's "menus are being opened" hook. Enabled states set here win over
    // automatic enabling.
    platform::Event<void()> MenuBarSelected;

    // Handlers consulted after the front window's.
    MenuHandlers& ApplicationHandlers() { return applicationHandlers_; }
    // The bar's own answers (such as quitting), consulted last.
    MenuHandlers& DefaultHandlers() { return defaultHandlers_; }

    // Gives `window` this menu bar: every item's shortcut works in it even where the bar is
    // hidden, and a QMenuBar mirroring the tree is made for it, set as its menu bar when it is a
    // QMainWindow (otherwise the window places or hides it). Attaching again returns the same
    // QMenuBar. The attachment ends when the window or the bar is destroyed.
    QMenuBar* AttachWindow(QWidget* window);
    bool IsAttached(const QWidget* window) const;
    // The handlers registered on an attached window, consulted while it is the front window.
    // Throws NilObjectException when the window is not attached.
    MenuHandlers& WindowHandlers(QWidget* window);

    // Runs the hook and automatic enabling now, as the opening of a menu does.
    void Refresh();
    // Routes a choice of `item`: its own MenuItemSelected, then the front window's handler, the
    // application's and the defaults, each under the item's name. True when one handled it.
    bool Choose(MenuItem& item);
    // Whether choosing `item` now would reach a handler.
    bool IsAnswered(const MenuItem& item) const;

private:
    friend class MenuItem;
    friend class MenuBarWindow;
    friend class OtherWindowsKeys;

    void StructureChanged();
    void AppearanceChanged(const MenuItem& item);
    void SyncWindows();
    void ApplyAutomaticEnabling(MenuItem& item, unsigned refresh);
    // Whether an item's shortcut is these keys; only among those that work in every window when
    // everyWindowOnly is set.
    bool KeyMatchesShortcut(const QKeySequence& keys, bool everyWindowOnly = false) const;
    MenuBarWindow* FrontWindow() const;
    void ForgetWindow(const MenuBarWindow* window);

    MenuHandlers applicationHandlers_;
    MenuHandlers defaultHandlers_;
    std::vector<std::unique_ptr<MenuBarWindow>> windows_;
    // Keeps the enabled states current for the shortcuts typed in the other windows.
    std::unique_ptr<OtherWindowsKeys> otherWindowsKeys_;
    int refreshDepth_ = 0;
    bool structureDirty_ = false;
};

// The application's menu bar; null until start-up sets it.
std::shared_ptr<MenuBar> ApplicationMenuBar();
void SetApplicationMenuBar(std::shared_ptr<MenuBar> bar);
// The first item of that name anywhere in the application's menu bar, or null when none bears
// it. Throws NilObjectException when the application has no menu bar.
std::shared_ptr<MenuItem> ApplicationMenuItem(std::string_view name);

// The key combination a written shortcut stands for; empty for the empty text or one that is
// not understood.
QKeySequence TranslateShortcut(std::string_view shortcut);

// A caption showing outside text (a device name) as it is: "&" is doubled so it is no mnemonic,
// and tabs become blanks so nothing reads as a shortcut column.
std::string PlainTextCaption(std::string_view text);

}  // namespace platform
