/*
 * Mirrors one tree of menu items into a QMenuBar for each attached window and routes choices back
 * to handlers. A change to an item climbs the weak parent links to the bar, which either resyncs
 * its window views or touches up a single QMenu. Opening a top-level menu, or typing a key that
 * matches a shortcut, first runs Refresh: the hook, then automatic enabling, then one sync if the
 * tree changed meanwhile. A triggered action comes back through OnTriggered to Choose. The views
 * borrow the items' QActions, so they must let go of them before the items are destroyed.
 */
#include "platform/Menu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <set>
#include <unordered_map>

#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/Text.h"

namespace platform {
namespace {

// The refresh in progress (0 outside one); enabled states that code sets during it win over
// automatic enabling.
unsigned currentRefresh = 0;
// Number of the latest refresh, counted across all bars. Refresh skips 0 when it wraps, because 0
// marks a state set outside a refresh.
unsigned refreshCount = 0;

std::shared_ptr<MenuBar>& ApplicationBar() {
    static std::shared_ptr<MenuBar> bar;
    return bar;
}

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// A child of the bar is a menu even while empty; deeper, an item with children is a submenu.
bool IsMenu(const MenuItem& item, const MenuItem& bar) {
    // Going by the children means that a command deeper in the tree turns into a submenu with its
    // first child and back into a command when the last one leaves. The next sync swaps the item's
    // own action for a QMenu's, or the reverse.
    return item.Parent().get() == &bar || !item.Children().empty();
}

}  // namespace

// One window's view of the bar: its QMenuBar with a QMenu per menu, the items' actions added to
// the window so shortcuts work with the bar hidden, and the handlers registered on the window.
class MenuBarWindow : public QObject {
public:
    MenuBarWindow(MenuBar& bar, QWidget* window) : bar_(bar), window_(window) {
        menuBar_ = new QMenuBar(window);
        if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) mainWindow->setMenuBar(menuBar_);
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] {
            // Set before ForgetWindow, which destroys this view: the destructor reads the flag.
            // For the same reason nothing may follow that call here.
            windowGone_ = true;
            bar_.ForgetWindow(this);
        });
    }

    ~MenuBarWindow() override {
        // When the window goes first it deletes its own children.
        if (windowGone_) return;
        if (window_) window_->removeEventFilter(this);
        // The QMenus are children of the menu bar and go with it. The commands' actions were only
        // added to it and still belong to their items.
        delete menuBar_.data();
    }

    QWidget* Window() const { return window_; }
    QMenuBar* Bar() const { return menuBar_; }
    MenuHandlers& Handlers() { return handlers_; }

    // Brings the view in line with the tree in three steps: fill the bar and its menus recursively
    // while noting each menu met, drop the QMenus of items not met, then update the window's own
    // actions. An item that has lost its last child is not met as a menu either, so its QMenu goes
    // too.
    void Sync() {
        if (windowGone_ || !menuBar_) return;
        std::set<const MenuItem*> seen;
        SyncContainer(menuBar_, bar_, seen);
        for (auto it = menus_.begin(); it != menus_.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            // Later: the menu may be the one whose signal is running.
            if (it->second.menu) it->second.menu->deleteLater();
            it = menus_.erase(it);
        }
        SyncWindowActions();
    }

    // Only menus and submenus have an entry here. For a command the lookup finds nothing, and
    // nothing is needed, since its setter has already changed the QAction that the views share.
    void UpdateMenu(const MenuItem& item) {
        auto it = menus_.find(&item);
        if (it == menus_.end() || !it->second.menu) return;
        ApplyAppearance(item, it->second.menu);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The key reaches the window unclaimed: bring the states up to date before Qt looks
        // the shortcut up, so it fires exactly when its item is enabled now.
        if (event->type() == QEvent::ShortcutOverride && watched == window_) {
            Guard([&] {
                const auto* key = static_cast<QKeyEvent*>(event);
                // Shortcuts are stored without the keypad flag and the comparison is exact, so
                // Ctrl with 5 on the number pad matches "Cmd+5" only once the flag is stripped.
                const QKeySequence keys(
                    QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
                // Refreshing only on a match keeps the application's hook from running at each key
                // typed.
                if (bar_.KeyMatchesShortcut(keys)) bar_.Refresh();
            });
        }
        return false;
    }

private:
    // The map is keyed by address, which a later item can reuse. The weak pointer tells whether
    // the entry still belongs to the item it was made for, and the QPointer whether the QMenu
    // still exists.
    struct MenuEntry {
        std::weak_ptr<const MenuItem> item;
        QPointer<QMenu> menu;
    };

    static void ApplyAppearance(const MenuItem& item, QMenu* menu) {
        menu->setTitle(ToQString(item.Text()));
        QAction* action = menu->menuAction();
        action->setVisible(item.Visible());
        // A new item's state is disabled until a refresh enables it, but it is the opening of a
        // top-level menu that triggers the refresh. An auto-enabled header therefore shows as
        // enabled whatever its state; otherwise a new menu could not be opened to get there.
        action->setEnabled(item.AutoEnabled() || item.Enabled());
        action->setCheckable(item.HasCheckMark());
        action->setChecked(item.HasCheckMark());
    }

    QMenu* MenuFor(const MenuItem& item) {
        auto it = menus_.find(&item);
        if (it != menus_.end()) {
            if (!it->second.item.expired() && it->second.menu) return it->second.menu;
            // A new item at the address of one that is gone.
            if (it->second.menu) it->second.menu->deleteLater();
            menus_.erase(it);
        }
        auto* menu = new QMenu(menuBar_);
        // Held weakly, so the connection neither keeps a removed item alive nor uses one that is
        // gone.
        std::weak_ptr<const MenuItem> weak = item.weak_from_this();
        connect(menu, &QMenu::aboutToShow, this, [this, weak] {
            Guard([&] {
                // Only a top-level menu refreshes: a submenu's items may be rebuilt by the
                // refresh itself.
                auto shown = weak.lock();
                if (shown && shown->Parent().get() == &bar_) bar_.Refresh();
            });
        });
        menus_[&item] = MenuEntry{weak, menu};
        return menu;
    }

    // Makes the widget's actions equal to the children, in order, going into submenus first. An
    // unchanged list is left untouched. Otherwise all actions are taken out and added again,
    // because order matters: going from New, Open to New, Recent, Open removes two and adds three.
    // Removing an action does not delete it.
    void SyncContainer(QWidget* widget, const MenuItem& parent, std::set<const MenuItem*>& seen) {
        QList<QAction*> wanted;
        for (const auto& child : parent.Children()) {
            if (IsMenu(*child, bar_)) {
                QMenu* menu = MenuFor(*child);
                seen.insert(child.get());
                ApplyAppearance(*child, menu);
                SyncContainer(menu, *child, seen);
                wanted.append(menu->menuAction());
            } else {
                wanted.append(child->Action());
            }
        }
        if (widget->actions() == wanted) return;
        for (QAction* action : widget->actions()) widget->removeAction(action);
        widget->addActions(wanted);
    }

    // Gathers the actions of the commands alone. Separators have nothing to trigger, and a header
    // is shown through its QMenu's action instead of its own.
    void CollectCommands(const MenuItem& parent, std::vector<QAction*>& actions) const {
        for (const auto& child : parent.Children()) {
            if (IsMenu(*child, bar_)) {
                CollectCommands(*child, actions);
            } else if (!child->IsSeparator()) {
                actions.push_back(child->Action());
            }
        }
    }

    // Order does not matter on the window, so only the differences are applied: with A and B
    // present and B and C wanted, A is removed, B stays and C is added.
    void SyncWindowActions() {
        if (!window_) return;
        std::vector<QAction*> wanted;
        CollectCommands(bar_, wanted);
        const std::set<QAction*> wantedSet(wanted.begin(), wanted.end());
        std::set<QAction*> present;
        for (const auto& action : windowActions_) {
            // The action was deleted along with its item. Skipping it also means that a new action
            // at the same address is not taken for one already present, and so gets added.
            if (!action) continue;
            if (wantedSet.count(action)) {
                present.insert(action);
            } else {
                window_->removeAction(action);
            }
        }
        windowActions_.clear();
        for (QAction* action : wanted) {
            if (!present.count(action)) window_->addAction(action);
            windowActions_.emplace_back(action);
        }
    }

    MenuBar& bar_;
    QPointer<QWidget> window_;
    QPointer<QMenuBar> menuBar_;
    MenuHandlers handlers_;
    std::unordered_map<const MenuItem*, MenuEntry> menus_;
    std::vector<QPointer<QAction>> windowActions_;
    bool windowGone_ = false;
};

// The keys typed in a window the bar is not attached to: a shortcut that works there finds its
// item's enabled state current, as in the bar's own windows.
class OtherWindowsKeys : public QObject {
public:
    // A filter on the application sees the events of its widgets, including windows the bar knows
    // nothing about.
    explicit OtherWindowsKeys(MenuBar& bar) : bar_(bar) { qApp->installEventFilter(this); }
    ~OtherWindowsKeys() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The override reaches the window itself once no widget in it took the key.
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        // Attached windows are left to the filter of their own view, so one key press does not run
        // the hook twice.
        if (!window || !window->isWindow() || bar_.IsAttached(window)) return false;
        Guard([&] {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QKeySequence keys(
                QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
            if (bar_.KeyMatchesShortcut(keys, true)) bar_.Refresh();
        });
        return false;
    }

private:
    MenuBar& bar_;
};

// ---- MenuItem

MenuItem::MenuItem() : action_(std::make_unique<QAction>()) {
    // Without this, Qt on macOS may move an item to the application menu because of its caption.
    action_->setMenuRole(QAction::NoRole);
    // A QAction starts enabled; this matches the initial value of enabled_.
    action_->setEnabled(false);
    QObject::connect(action_.get(), &QAction::triggered, action_.get(),
                     [this] { Guard([this] { OnTriggered(); }); });
}

MenuItem::MenuItem(std::string text) : MenuItem() { SetText(std::move(text)); }

MenuItem::~MenuItem() {
    for (auto& child : children_) child->parent_.reset();
}

void MenuItem::SetName(std::string name) { name_ = std::move(name); }

void MenuItem::SetText(std::string text) {
    text_ = std::move(text);
    action_->setText(ToQString(text_));
    action_->setSeparator(IsSeparator());
    NotifyAppearanceChanged();
}

void MenuItem::SetAutoEnabled(bool autoEnabled) {
    autoEnabled_ = autoEnabled;
    NotifyAppearanceChanged();
}

// Stamps the state with the refresh in progress. If the hook of refresh 7 disables an item,
// automatic enabling of refresh 7 skips it, while refresh 8 works the state out afresh unless the
// hook sets it again. Outside a refresh the stamp is 0, which matches no refresh, so an
// auto-enabled item keeps the state only until the next one.
void MenuItem::SetEnabled(bool enabled) {
    enabledSetInRefresh_ = currentRefresh;
    SetEnabledState(enabled);
}

// Changes the state without the stamp. Automatic enabling uses this, so its own results do not
// count as set by code.
void MenuItem::SetEnabledState(bool enabled) {
    enabled_ = enabled;
    action_->setEnabled(enabled);
    NotifyAppearanceChanged();
}

void MenuItem::SetVisible(bool visible) {
    visible_ = visible;
    action_->setVisible(visible);
    NotifyAppearanceChanged();
}

void MenuItem::SetShortcut(std::string shortcut) {
    // Must come before the move, which empties the text. A text that is not understood leaves the
    // action without a shortcut, though Shortcut() still returns it as written.
    action_->setShortcut(TranslateShortcut(shortcut));
    shortcut_ = std::move(shortcut);
}

void MenuItem::SetShortcutInEveryWindow(bool everywhere) {
    shortcutInEveryWindow_ = everywhere;
    action_->setShortcutContext(everywhere ? Qt::ApplicationShortcut : Qt::WindowShortcut);
}

void MenuItem::SetIndex(int index) { index_ = index; }

void MenuItem::SetHasCheckMark(bool checked) {
    checked_ = checked;
    // Checkable only while checked, so an unchecked item looks like a plain command.
    action_->setCheckable(checked);
    action_->setChecked(checked);
    NotifyAppearanceChanged();
}

void MenuItem::AddMenu(std::shared_ptr<MenuItem> item) { AddMenuAt(Count(), std::move(item)); }

// Every check that can fail on the item or position comes before the list changes, so a refused
// item leaves the children as they were.
void MenuItem::AddMenuAt(int position, std::shared_ptr<MenuItem> item) {
    if (!item) throw NilObjectException("AddMenu: no item");
    if (position < 0 || position > Count()) throw OutOfBoundsException("AddMenuAt: position");
    if (item->Parent()) throw RuntimeException("AddMenu: the item is already in a menu");
    // Walks from this menu up to the root. Adding an item below itself, say File into its own
    // submenu Recent, would make a cycle of owning pointers that the recursive walks could not
    // leave.
    for (const MenuItem* above = this; above; above = above->parent_.lock().get()) {
        if (above == item.get()) throw RuntimeException("AddMenu: an item cannot hold itself");
    }
    item->parent_ = weak_from_this();
    // weak_from_this is empty unless a shared_ptr owns this menu, so a bar or menu made on the
    // stack cannot take children.
    if (item->parent_.expired()) throw RuntimeException("AddMenu: the menu is not shared");
    children_.insert(children_.begin() + position, std::move(item));
    NotifyStructureChanged();
}

void MenuItem::RemoveMenuAt(int position) {
    if (position < 0 || position >= Count()) throw OutOfBoundsException("RemoveMenuAt: position");
    // Kept until the views have let go of its menus.
    std::shared_ptr<MenuItem> removed = children_[static_cast<std::size_t>(position)];
    children_.erase(children_.begin() + position);
    removed->parent_.reset();
    NotifyStructureChanged();
}

std::shared_ptr<MenuItem> MenuItem::MenuAt(int position) const {
    if (position < 0 || position >= Count()) throw OutOfBoundsException("MenuAt: position");
    return children_[static_cast<std::size_t>(position)];
}

// Name, index, shortcut, visibility and children are not carried over, so until the copy gets a
// name only its own choice handler can answer it. SetEnabled stamps the copy: one made inside the
// hook keeps the copied state through that refresh, while one made elsewhere is worked out again
// at the next.
std::shared_ptr<MenuItem> MenuItem::Copy() const {
    auto copy = std::make_shared<MenuItem>(text_);
    copy->SetTag(tag_);
    copy->SetHasCheckMark(checked_);
    copy->SetEnabled(enabled_);
    copy->MenuItemSelected.Set(MenuItemSelected.Get());
    return copy;
}

void MenuItem::Close() {
    auto parent = Parent();
    if (!parent) return;
    const auto& siblings = parent->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            // Return at once: the removal changes the list being walked and may have released the
            // last reference to this item.
            parent->RemoveMenuAt(static_cast<int>(i));
            return;
        }
    }
}

std::shared_ptr<MenuItem> MenuItem::Child(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) return child;
    }
    return nullptr;
}

// Searches depth first, so a match anywhere inside the first child wins over a later sibling of
// that child. The item the search starts from is not considered.
std::shared_ptr<MenuItem> MenuItem::FindItem(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) return child;
        if (auto found = child->FindItem(name)) return found;
    }
    return nullptr;
}

std::shared_ptr<MenuItem> MenuItem::FindItem(std::string_view name, int index) const {
    for (const auto& child : children_) {
        // An item without an index matches no number here, not even the -1 that Index() reports
        // for it.
        if (child->name_ == name && child->index_ == index) return child;
        if (auto found = child->FindItem(name, index)) return found;
    }
    return nullptr;
}

MenuBar* MenuItem::Bar() {
    MenuItem* top = this;
    while (auto parent = top->parent_.lock()) top = parent.get();
    return dynamic_cast<MenuBar*>(top);
}

void MenuItem::NotifyStructureChanged() {
    if (MenuBar* bar = Bar()) bar->StructureChanged();
}

void MenuItem::NotifyAppearanceChanged() {
    // Neither a detached item nor the bar itself has a QMenu to update. The constructors also pass
    // through here while setting their first values.
    if (parent_.expired()) return;
    if (MenuBar* bar = Bar()) bar->AppearanceChanged(*this);
}

void MenuItem::OnTriggered() {
    // Choosing never toggles the mark; only code sets it.
    action_->setChecked(checked_);
    // A handler may take this item out of its menu; keep it alive until the action's signal has
    // returned.
    if (auto self = weak_from_this().lock()) {
        QMetaObject::invokeMethod(
            qApp, [keep = std::move(self)] {}, Qt::QueuedConnection);
    }
    if (MenuBar* bar = Bar()) {
        bar->Choose(*this);
    } else {
        // With no bar there is no routing by name; only the item's own handler can answer.
        MenuItemSelected();
    }
}

// ---- MenuHandlers

void MenuHandlers::Add(const std::string& name, std::function<bool()> handler) {
    // Storing no empty function means that Has reports only names that can really be called.
    if (!handler) {
        Remove(name);
        return;
    }
    handlers_[name] = [handler = std::move(handler)](int) { return handler(); };
}

void MenuHandlers::AddIndexed(const std::string& name, std::function<bool(int index)> handler) {
    if (!handler) {
        Remove(name);
        return;
    }
    handlers_[name] = std::move(handler);
}

void MenuHandlers::Remove(const std::string& name) { handlers_.erase(name); }

bool MenuHandlers::Has(std::string_view name) const {
    return handlers_.find(name) != handlers_.end();
}

bool MenuHandlers::Invoke(std::string_view name, int index) const {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return false;
    // A copy: the handler may replace itself.
    auto handler = it->second;
    return handler(index);
}

// ---- MenuBar

MenuBar::MenuBar() { SetEnabledState(true); }

MenuBar::~MenuBar() {
    // Views go before the items whose actions they show.
    windows_.clear();
    otherWindowsKeys_.reset();
}

QMenuBar* MenuBar::AttachWindow(QWidget* window) {
    if (!window) throw NilObjectException("AttachWindow: no window");
    if (!otherWindowsKeys_) otherWindowsKeys_ = std::make_unique<OtherWindowsKeys>(*this);
    for (const auto& view : windows_) {
        if (view->Window() == window) return view->Bar();
    }
    windows_.push_back(std::make_unique<MenuBarWindow>(*this, window));
    windows_.back()->Sync();
    return windows_.back()->Bar();
}

bool MenuBar::IsAttached(const QWidget* window) const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [window](const auto& view) { return view->Window() == window; });
}

MenuHandlers& MenuBar::WindowHandlers(QWidget* window) {
    for (const auto& view : windows_) {
        if (view->Window() == window) return view->Handlers();
    }
    throw NilObjectException("WindowHandlers: the window has no menu bar");
}

void MenuBar::ForgetWindow(const MenuBarWindow* window) {
    // Matched by the view and not by its window, since the guarded window pointer may already read
    // null while the window is being destroyed.
    std::erase_if(windows_, [window](const auto& view) { return view.get() == window; });
}

// Null as well when the active window is not attached. Choices then skip the window handlers and
// go on to the application's.
MenuBarWindow* MenuBar::FrontWindow() const {
    QWidget* front = QApplication::activeWindow();
    if (!front) return nullptr;
    for (const auto& view : windows_) {
        if (view->Window() == front) return view.get();
    }
    return nullptr;
}

void MenuBar::Refresh() {
    // The hook may open a menu or press a key itself; one refresh at a time.
    if (refreshDepth_ > 0) return;
    ++refreshDepth_;
    // On wrapping, the counter goes from its largest value to 0 and is stepped once more to 1,
    // keeping 0 free for "no refresh".
    const unsigned refresh = ++refreshCount == 0 ? ++refreshCount : refreshCount;
    currentRefresh = refresh;
    std::exception_ptr error;
    try {
        MenuBarSelected();
    } catch (...) {
        // Held back so that a failing hook still leaves automatic enabling done, the depth counter
        // restored and the windows synced. Leaving the counter raised would block every later
        // refresh.
        error = std::current_exception();
    }
    currentRefresh = 0;
    ApplyAutomaticEnabling(*this, refresh);
    // Lowered before the sync, so structure changes from here on reach the windows directly
    // instead of only setting the flag.
    --refreshDepth_;
    if (structureDirty_) SyncWindows();
    if (error) std::rethrow_exception(error);
}

// Skips separators, items with automatic enabling off and those the hook has just set, but still
// descends into their children. Comparing with the present state first avoids needless
// notifications.
void MenuBar::ApplyAutomaticEnabling(MenuItem& parent, unsigned refresh) {
    for (const auto& child : parent.children_) {
        if (child->autoEnabled_ && child->enabledSetInRefresh_ != refresh &&
            !child->IsSeparator()) {
            const bool enabled = IsMenu(*child, *this) || IsAnswered(*child);
            if (enabled != child->enabled_) child->SetEnabledState(enabled);
        }
        ApplyAutomaticEnabling(*child, refresh);
    }
}

// Looks in the same places as Choose without running anything. A handler that would decline the
// choice by returning false still counts as an answer.
bool MenuBar::IsAnswered(const MenuItem& item) const {
    if (item.MenuItemSelected.HasHandler()) return true;
    const std::string& name = item.Name();
    if (name.empty()) return false;
    if (MenuBarWindow* front = FrontWindow(); front && front->Handlers().Has(name)) return true;
    return applicationHandlers_.Has(name) || defaultHandlers_.Has(name);
}

bool MenuBar::Choose(MenuItem& item) {
    if (item.MenuItemSelected.HasHandler() && item.MenuItemSelected()) return true;
    // Name and index are copied because a handler may rename or remove the item and still return
    // false, after which the next handlers are looked up with them.
    const std::string name = item.Name();
    if (name.empty()) return false;
    const int index = item.Index();
    if (MenuBarWindow* front = FrontWindow(); front && front->Handlers().Invoke(name, index)) {
        return true;
    }
    if (applicationHandlers_.Invoke(name, index)) return true;
    return defaultHandlers_.Invoke(name, index);
}

bool MenuBar::KeyMatchesShortcut(const QKeySequence& keys, bool everyWindowOnly) const {
    // An item without a shortcut has an empty sequence, so empty keys would match nearly any item.
    if (keys.isEmpty()) return false;
    std::vector<const MenuItem*> pending{this};
    while (!pending.empty()) {
        const MenuItem* item = pending.back();
        pending.pop_back();
        for (const auto& child : item->Children()) {
            // The enabled state is left out on purpose: a disabled item must still match, because
            // the refresh that follows may enable it.
            if (child->Visible() && child->Action()->shortcut() == keys &&
                (!everyWindowOnly || child->ShortcutInEveryWindow()))
                return true;
            pending.push_back(child.get());
        }
    }
    return false;
}

void MenuBar::StructureChanged() {
    if (refreshDepth_ > 0) {
        // Once, when the hook has finished.
        structureDirty_ = true;
        return;
    }
    SyncWindows();
}

void MenuBar::AppearanceChanged(const MenuItem& item) {
    for (const auto& view : windows_) view->UpdateMenu(item);
}

void MenuBar::SyncWindows() {
    // Cleared here so that one pass over the views settles all the changes made during a refresh.
    structureDirty_ = false;
    for (const auto& view : windows_) view->Sync();
}

// ---- Free functions

std::shared_ptr<MenuBar> ApplicationMenuBar() { return ApplicationBar(); }

void SetApplicationMenuBar(std::shared_ptr<MenuBar> bar) {
    static bool releaseRegistered = false;
    if (bar && !releaseRegistered) {
        // The bar's actions must go while the application still exists.
        qAddPostRoutine([] { ApplicationBar().reset(); });
        releaseRegistered = true;
    }
    ApplicationBar() = std::move(bar);
}

std::shared_ptr<MenuItem> ApplicationMenuItem(std::string_view name) {
    const auto& bar = ApplicationBar();
    if (!bar) throw NilObjectException("the application has no menu bar");
    return bar->FindItem(name);
}

// Splits the text into a key and modifier words, then builds one combination. "Cmd+Option+1"
// splits at the last plus into the key "1" and the words "Cmd+Option", giving Ctrl and Alt with 1.
// Anything not understood makes the whole result empty instead of dropping a part, which could
// clash with another shortcut.
QKeySequence TranslateShortcut(std::string_view shortcut) {
    if (shortcut.empty()) return {};
    // The key is what follows the last "+", unless the key is "+" itself.
    std::size_t split = shortcut.rfind('+');
    if (split != std::string_view::npos && split + 1 == shortcut.size() && split > 0) {
        // For "Cmd++" the last plus, at 4, is the key, so the search resumes from 3 and finds the
        // separator there: key "+", words "Cmd".
        split = shortcut.rfind('+', split - 1);
    }
    const std::string_view key =
        split == std::string_view::npos ? shortcut : shortcut.substr(split + 1);
    std::string_view words =
        split == std::string_view::npos ? std::string_view{} : shortcut.substr(0, split);
    Qt::KeyboardModifiers modifiers;
    while (!words.empty()) {
        const std::size_t plus = words.find('+');
        const std::string_view word = words.substr(0, plus);
        words = plus == std::string_view::npos ? std::string_view{} : words.substr(plus + 1);
        const auto is = [word](std::string_view name) {
            return EqualsIgnoringAsciiCase(word, name);
        };
        // All four words give the same modifier, so "Cmd+S" and "Control+S" are one combination.
        // On macOS Qt maps this modifier to the Command key by default.
        if (is("cmd") || is("command") || is("ctrl") || is("control")) {
            modifiers |= Qt::ControlModifier;
        } else if (is("option") || is("alt")) {
            modifiers |= Qt::AltModifier;
        } else if (is("shift")) {
            modifiers |= Qt::ShiftModifier;
        } else {
            return {};
        }
    }
    Qt::Key qtKey = Qt::Key_unknown;
    if (EqualsIgnoringAsciiCase(key, "del") || EqualsIgnoringAsciiCase(key, "delete")) {
        qtKey = Qt::Key_Delete;
    } else {
        const QKeySequence parsed =
            QKeySequence::fromString(QString::fromUtf8(key.data(), static_cast<int>(key.size())),
                                     QKeySequence::PortableText);
        // The key part must be exactly one key: "F5" passes, while "A, B" parses as a sequence of
        // two and is refused.
        if (parsed.count() != 1 || parsed[0].keyboardModifiers() != Qt::NoModifier) return {};
        qtKey = parsed[0].key();
    }
    if (qtKey == Qt::Key_unknown || qtKey == 0) return {};
    return QKeySequence(QKeyCombination(modifiers, qtKey));
}

// Works byte by byte: "R&D", a tab and "Mic" become "R&&D Mic". Other control characters, line
// breaks among them, turn into blanks too.
std::string PlainTextCaption(std::string_view text) {
    std::string caption;
    caption.reserve(text.size());
    for (char c : text) {
        if (c == '&') {
            // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 letter would
            // be negative, count as below 0x20 and be blanked.
            caption += "&&";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            caption += ' ';
        } else {
            caption += c;
        }
    }
    return caption;
}

}  // namespace platform
