#pragma once
// Shows a menu tree as a popup and hands the chosen item, or null when the menu was dismissed,
// to `done`, later, on the event loop: the call returns at once and runs no nested loop, so the
// caller's handlers are never re-entered while the menu is open. Replaceable in tests by a fake
// that answers.
#include <QPoint>
#include <functional>
#include <memory>

class QContextMenuEvent;
class QWidget;

namespace platform {

class MenuItem;

using PopUpDone = std::function<void(std::shared_ptr<MenuItem> chosen)>;
using PopUpMenuFake =
    std::function<void(std::shared_ptr<MenuItem> menu, QPoint where, PopUpDone done)>;

// `where` is in global screen coordinates. `done` runs through Guard, exactly once.
void PopUpMenu(std::shared_ptr<MenuItem> menu, QPoint where, PopUpDone done);

// A contextual click on owner: construct fills a fresh menu and returns true to show it (x and
// y as the event gives them); the item chosen, if any, goes to chosen while owner still exists.
// The event is accepted only when a menu shows.
void ContextualMenu(
    QWidget* owner, QContextMenuEvent* event,
    const std::function<bool(std::shared_ptr<MenuItem> base, int x, int y)>& construct,
    std::function<void(std::shared_ptr<MenuItem> item)> chosen);

// An empty function restores the real popup.
void SetPopUpMenuFake(PopUpMenuFake fake);

}  // namespace platform
