#include "platform/PopUpMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "platform/Guard.h"
#include "platform/Menu.h"

namespace platform {
namespace {

PopUpMenuFake& Fake() {
    static PopUpMenuFake fake;
    return fake;
}

// The choice of one popup, answered once. While the menu's own signals run, a chosen item is
// only noted; the answer goes out on a later turn, after the menu is deleted, so the choice may
// open a modal, delete the menu's owner or show another menu without returning into a freed one.
struct Answer {
    PopUpDone done;
    std::shared_ptr<MenuItem> chosen;
    std::shared_ptr<MenuItem> tree;  // kept alive until the answer
    QPointer<QMenu> popup;
    bool given = false;
};

void Give(const std::shared_ptr<Answer>& answer) {
    if (answer->given) return;
    answer->given = true;
    delete answer->popup.data();
    auto done = std::move(answer->done);
    auto chosen = std::move(answer->chosen);
    answer->tree.reset();
    Guard([&] { done(std::move(chosen)); });
}

void GiveLater(const std::shared_ptr<Answer>& answer) {
    QTimer::singleShot(0, [answer] { Give(answer); });
}

void Fill(QMenu& menu, const MenuItem& parent, const std::shared_ptr<Answer>& answer) {
    for (const auto& child : parent.Children()) {
        if (!child->Visible()) continue;
        if (child->IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        const QString caption = QString::fromStdString(child->Text());
        if (child->Count() > 0) {
            Fill(*menu.addMenu(caption), *child, answer);
            continue;
        }
        QAction* action = menu.addAction(caption);
        action->setEnabled(child->AutoEnabled() || child->Enabled());
        action->setCheckable(child->HasCheckMark());
        action->setChecked(child->HasCheckMark());
        std::weak_ptr<MenuItem> item = child;
        QObject::connect(action, &QAction::triggered, action, [answer, item] {
            if (answer->given || answer->chosen) return;
            answer->chosen = item.lock();
            GiveLater(answer);
        });
    }
}

}  // namespace

void PopUpMenu(std::shared_ptr<MenuItem> menu, QPoint where, PopUpDone done) {
    if (Fake()) {
        Fake()(std::move(menu), where, std::move(done));
        return;
    }
    auto answer = std::make_shared<Answer>();
    answer->done = std::move(done);
    answer->tree = menu;
    auto* popup = new QMenu;
    answer->popup = popup;
    if (menu) Fill(*popup, *menu, answer);
    if (popup->actions().isEmpty()) {
        // Nothing to offer: no menu opens, and the answer is "nothing chosen".
        GiveLater(answer);
        return;
    }
    // The menu hides before the chosen action fires, in the same turn: the answer waits a turn,
    // so an item chosen wins over the dismissal.
    QObject::connect(popup, &QMenu::aboutToHide, popup, [answer] { GiveLater(answer); });
    popup->popup(where);
}

void ContextualMenu(
    QWidget* owner, QContextMenuEvent* event,
    const std::function<bool(std::shared_ptr<MenuItem> base, int x, int y)>& construct,
    std::function<void(std::shared_ptr<MenuItem> item)> chosen) {
    auto base = std::make_shared<MenuItem>();
    bool show = false;
    Guard([&] { show = construct(base, event->pos().x(), event->pos().y()); });
    if (!show || base->Count() == 0) {
        event->ignore();
        return;
    }
    event->accept();
    QPointer<QWidget> alive(owner);
    PopUpMenu(base, event->globalPos(),
              [alive, chosen = std::move(chosen)](std::shared_ptr<MenuItem> item) {
                  if (alive && item) chosen(std::move(item));
              });
}

void SetPopUpMenuFake(PopUpMenuFake fake) { Fake() = std::move(fake); }

}  // namespace platform
