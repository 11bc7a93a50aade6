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

// The choice of one popup: answered once, by a chosen item or by the menu closing.
struct Answer {
    PopUpDone done;
    bool given = false;

    void Give(std::shared_ptr<MenuItem> chosen) {
        if (given) return;
        given = true;
        Guard([&] { done(std::move(chosen)); });
    }
};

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
        QObject::connect(action, &QAction::triggered, action,
                         [answer, item] { answer->Give(item.lock()); });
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
    auto* popup = new QMenu;
    if (menu) Fill(*popup, *menu, answer);
    if (popup->actions().isEmpty()) {
        // Nothing to offer: no menu opens, and the answer is "nothing chosen".
        delete popup;
        QTimer::singleShot(0, [answer] { answer->Give(nullptr); });
        return;
    }
    // The menu hides before the chosen action fires: wait a turn before calling it dismissed.
    // The tree stays alive until then. However the menu goes away (a choice hides it without
    // closing it), it is deleted once the choice has run.
    QObject::connect(popup, &QMenu::aboutToHide, popup, [popup, answer, menu] {
        popup->deleteLater();
        QTimer::singleShot(0, [answer, menu] { answer->Give(nullptr); });
    });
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
