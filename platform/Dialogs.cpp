#include "platform/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <map>

#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Timer.h"

namespace platform {
namespace {

Dialogs::Fake& CurrentFake() {
    static Dialogs::Fake fake;
    return fake;
}

QPointer<QWidget>& OwnerWindow() {
    static QPointer<QWidget> owner;
    return owner;
}

QPointer<QWidget>& CoverWindow() {
    static QPointer<QWidget> cover;
    return cover;
}

constexpr const char* kShownByItself = "platformShownByItself";

// The window that what the program shows by itself stands over now.
QWidget* StandingOver() {
    if (QWidget* cover = CoverWindow(); cover && cover->isVisible()) return cover;
    return OwnerWindow();
}

// The window manager stacks a window over the one it is transient for. A parentless window
// is transient for nothing of ours, and one under full screen could not be seen or answered.
QWindow* TransientParentFor(QWidget* window) {
    QWidget* over = StandingOver();
    if (!over || over == window || !over->windowHandle()) return nullptr;
    return over->windowHandle();
}

// Shows the window, or raises one already showing, and never activates it. The window
// manager reads what a window is transient for as the window maps, so one that is to stand over
// another window now is shown again.
void ShowWithoutActivating(QWidget* window) {
    window->setProperty(kShownByItself, true);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->winId();
    QWindow* handle = window->windowHandle();
    QWindow* over = TransientParentFor(window);
    const bool standsElsewhere = handle && over && handle->transientParent() != over;
    if (handle && over) handle->setTransientParent(over);
    if (window->isVisible() && standsElsewhere) window->hide();
    if (window->isVisible()) {
        // The offscreen platform used by the tests cannot raise windows.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
        return;
    }
    window->show();
}

QMessageBox* MakeBox(const std::string& text) {
    // Parented to the window, so that a click on it never puts the box behind it.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Zevrin"),
                                QString::fromUtf8(text.data(), static_cast<int>(text.size())),
                                QMessageBox::NoButton, OwnerWindow().data());
    box->setTextFormat(Qt::PlainText);
    return box;
}

std::map<std::string, QPointer<QMessageBox>>& OpenNotices() {
    static std::map<std::string, QPointer<QMessageBox>> open;
    return open;
}

// A notice nobody closed is a window of its own; the application deletes it when it ends,
// before its widgets go (Qt closes windows then, but deletes none).
void DeleteOpenNotices() {
    for (auto& [key, box] : OpenNotices()) delete box.data();
    OpenNotices().clear();
}

}  // namespace

void Dialogs::SetOwnerWindow(QWidget* window) { OwnerWindow() = window; }

void Dialogs::ShowByItself(QWidget* window) {
    if (window) ShowWithoutActivating(window);
}

bool Dialogs::ShownByItself(const QWidget* window) {
    return window && window->property(kShownByItself).toBool();
}

void Dialogs::SetCoverWindow(QWidget* window) {
    CoverWindow() = window;
    if (!window) return;
    // After the turn that shows the cover: mapped before it, a window would go under it.
    CallLater(0, [cover = QPointer<QWidget>(window)] {
        if (!cover || CoverWindow() != cover || !cover->isVisible()) return;
        for (QWidget* shown : QApplication::topLevelWidgets()) {
            if (shown != cover && shown->isVisible() && ShownByItself(shown))
                ShowWithoutActivating(shown);
        }
    });
}

void Dialogs::EndCoverWindow(QWidget* window) {
    if (!window || CoverWindow() != window) return;
    CoverWindow() = nullptr;
    // What stood over the cover stays where it is and stands over the owner when next shown.
    QWindow* owner = OwnerWindow() ? OwnerWindow()->windowHandle() : nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown == window || !ShownByItself(shown) || !shown->windowHandle()) continue;
        if (shown->windowHandle()->transientParent() == window->windowHandle())
            shown->windowHandle()->setTransientParent(owner);
    }
}

void Dialogs::MessageBox(const std::string& text) {
    const Clock::NestedLoopScope nestedLoop;
    if (CurrentFake().messageBox) return CurrentFake().messageBox(text);
    QMessageBox* box = MakeBox(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
    delete box;
}

void Dialogs::MessageBoxAlone(const std::string& text, std::chrono::milliseconds readTime) {
    const Clock::NestedLoopScope nestedLoop;
    if (CurrentFake().messageBox) return CurrentFake().messageBox(text);
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Zevrin"),
                                QString::fromUtf8(text.data(), static_cast<int>(text.size())),
                                QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    // Its closing is no quit of its own: whoever shows it decides what follows.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    const double closesAtTicks =
        Clock::Ticks() + static_cast<double>(readTime.count()) * 60.0 / 1000.0;
    QTimer look;
    look.setInterval(kWaitLookMs);
    QObject::connect(&look, &QTimer::timeout, box, [&] {
        if (Clock::Ticks() >= closesAtTicks) box->done(0);
    });
    look.start();
    box->exec();
    look.stop();
    delete box;
}

void Dialogs::Notice(const std::string& key, const std::string& text) {
    if (CurrentFake().notice) return CurrentFake().notice(key, text);
    auto& open = OpenNotices();
    static const bool deletedAtTheEnd = (qAddPostRoutine(DeleteOpenNotices), true);
    (void)deletedAtTheEnd;
    // Keys may come from outside text: keep only the boxes still open.
    std::erase_if(open, [](const auto& entry) { return !entry.second; });
    if (auto& existing = open[key]; existing) {
        ShowWithoutActivating(existing);
        return;
    }
    QMessageBox* box = MakeBox(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    open[key] = box;
    ShowWithoutActivating(box);
}

bool Dialogs::ReplaceNotice(const std::string& key, const std::string& text) {
    if (CurrentFake().replaceNotice) return CurrentFake().replaceNotice(key, text);
    // A fake that shows no notices has none open.
    if (CurrentFake().notice) return false;
    auto& open = OpenNotices();
    const auto found = open.find(key);
    if (found == open.end() || !found->second) return false;
    found->second->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    return true;
}

bool Dialogs::AskAction(const std::string& text, const std::string& action,
                        const std::string& cancel) {
    const Clock::NestedLoopScope nestedLoop;
    if (CurrentFake().askAction) return CurrentFake().askAction(text, action, cancel);
    QMessageBox* box = MakeBox(text);
    QPushButton* act = box->addButton(QString::fromStdString(action), QMessageBox::AcceptRole);
    QPushButton* no = box->addButton(QString::fromStdString(cancel), QMessageBox::RejectRole);
    box->setDefaultButton(act);
    box->setEscapeButton(no);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    const bool acted = box->clickedButton() == act;
    delete box;
    return acted;
}

bool Dialogs::WaitWhile(const std::function<std::optional<std::string>()>& standing,
                        const std::string& button) {
    const Clock::NestedLoopScope nestedLoop;
    if (CurrentFake().waitWhile) return CurrentFake().waitWhile(standing, button);
    std::optional<std::string> text = standing();
    if (!text) return false;
    QMessageBox* box = MakeBox(*text);
    QPushButton* stop = box->addButton(QString::fromStdString(button), QMessageBox::AcceptRole);
    box->setDefaultButton(stop);
    box->setEscapeButton(stop);
    box->setWindowModality(Qt::ApplicationModal);
    bool ended = false;
    QTimer look;
    look.setInterval(kWaitLookMs);
    QObject::connect(&look, &QTimer::timeout, box, [&] {
        Guard([&] {
            text = standing();
            if (!text) {
                ended = true;
                box->done(0);
                return;
            }
            const QString shown = QString::fromUtf8(text->data(), static_cast<int>(text->size()));
            if (box->text() != shown) box->setText(shown);
        });
    });
    look.start();
    box->exec();
    look.stop();
    const bool pressed = !ended && box->clickedButton() == stop;
    delete box;
    return pressed;
}

void Dialogs::SetFake(Fake fake) { CurrentFake() = std::move(fake); }

}  // namespace platform
