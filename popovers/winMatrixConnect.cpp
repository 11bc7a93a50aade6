/*
 * Shows two short texts, each read from its own file, and writes them back when Connect is
 * pressed. Opening reads both files before the fields are shown filled; pressing Connect hands
 * each text to the file writer, and the two answers meet in a small shared record that outlives
 * the button handler. The second answer decides the ending: the window closes if both writes
 * worked, otherwise it stays open with a short message and the reasons in its tooltip. Cancelling
 * or losing activation closes it without starting a write.
 */
#include "popovers/winMatrixConnect.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Anchors.h"
#include "platform/Appearance.h"
#include "platform/ConnectionWindowParts.h"
#include "platform/Drawing.h"
#include "platform/FileWriter.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

using platform::Anchors;
using namespace platform;

namespace {

// The whole file as text (invalid UTF-8 replaced), or nothing when it cannot be read.
std::optional<QString> ReadRouterFile(const char* fileName) {
    const std::optional<std::string> bytes = platform::ReadWholeFile(
        platform::PreferencesFolder() / fileName, winMatrixConnect::kMaxFileBytes);
    // Nothing is not the same as empty text: the fallback in Event_Opening steps in only for
    // nothing, so an empty string would show as an empty field.
    if (!bytes) return std::nullopt;
    return QString::fromStdString(*bytes);
}

// Replaces the file whole or not at all, on the writer thread; done hears on the loop the reason
// when it could not, or nothing.
void WriteRouterFile(const char* fileName, const QString& text,
                     std::function<void(std::optional<QString>)> done) {
    // This answer comes before the function returns, unlike the writer's. With no folder, both
    // answers are in before btnConnect_Pressed ends, so callers must have everything ready before
    // they call.
    if (!platform::EnsurePreferencesFolder()) return done(QStringLiteral("no Preferences folder"));
    platform::FileWriter::WriteWholeFile(platform::PreferencesFolder() / fileName,
                                         text.toUtf8().toStdString(),
                                         [done = std::move(done)](const std::string& failure) {
                                             // The writer reports success as an empty string;
                                             // turning that into nullopt lets Saved test just for
                                             // presence.
                                             if (failure.empty()) return done(std::nullopt);
                                             done(QString::fromStdString(failure));
                                         });
}

// A one-line plain-text label that elides what does not fit.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    void SetFullText(const QString& text) {
        // The label's own text may already be cut short, so the whole text is kept apart and every
        // eliding starts from it. Otherwise widening the window could not bring the lost words
        // back.
        full_ = text;
        ShowElided();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        ShowElided();
    }

private:
    void ShowElided() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, width())); }

    QString full_;
};

}  // namespace

winMatrixConnect::winMatrixConnect() {
    // The frame, then the controls in creation order, which is also the tab order.
    WindowBorder = platform::BuildConnectionFrame(*this, 404, 158, 0);

    Label1 = MakeLabel(WindowBorder, QStringLiteral("VideoHub IP:"));
    PlaceInBorder(Label1, 21, 21, 82, 20, Anchors::LockLeft | Anchors::LockTop);

    btnConnect = new QPushButton(QStringLiteral("Connect"), WindowBorder);
    PlaceInBorder(btnConnect, 303, 117, 80, 20, Anchors::LockRight | Anchors::LockBottom);
    SetDefaultButton(btnConnect);
    connect(btnConnect, &QPushButton::clicked,
            [this] { platform::Guard([this] { btnConnect_Pressed(); }); });

    btnCancel = new QPushButton(QStringLiteral("Cancel"), WindowBorder);
    PlaceInBorder(btnCancel, 211, 117, 80, 20, Anchors::LockRight | Anchors::LockBottom);
    SetCancelButton(btnCancel);
    connect(btnCancel, &QPushButton::clicked,
            [this] { platform::Guard([this] { btnCancel_Pressed(); }); });

    ConsoleIP = MakeTextField(WindowBorder, QStringLiteral("127.0.0.1"),
                              QStringLiteral("10.101.91.101"), Qt::AlignHCenter);
    // The field ends at 115 + 268 = 383, level with the right edge of Connect (303 + 80), and
    // leaves a margin of 21 in the width of 404.
    PlaceInBorder(ConsoleIP, 115, 21, 268, 22,
                  Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);

    Label2 = MakeLabel(WindowBorder, QStringLiteral("Name:"));
    PlaceInBorder(Label2, 21, 53, 82, 20, Anchors::LockLeft | Anchors::LockTop);

    ConsoleUser =
        MakeTextField(WindowBorder, QStringLiteral("videohub"), QStringLiteral("1"), Qt::AlignLeft);
    PlaceInBorder(ConsoleUser, 115, 53, 268, 22,
                  Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);

    Label3 =
        MakeLabel(WindowBorder, QStringLiteral("/zevrin/matrix/videohub/<output num>/<input num>"));
    Label3->SetFont(QStringLiteral("System"), 11);
    PlaceInBorder(Label3, 21, 85, 362, 20,
                  Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);

    auto* status = new ElidedLabel(WindowBorder);
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, platform::ToQColor(kLabelColour));
    status->setPalette(palette);
    // It ends at 21 + 178 = 199, 12 short of Cancel at 211. Locked on both sides, it changes width
    // with the window, and resizeEvent then elides afresh.
    PlaceInBorder(status, 21, 117, 178, 20,
                  Anchors::LockLeft | Anchors::LockRight | Anchors::LockBottom);
    // The header knows this member just as a QLabel, as the class is local to this file. Saved
    // casts it back, so nothing but an ElidedLabel may be stored here.
    Status = status;

    ConsoleIP->setFocus();
}

winMatrixConnect* winMatrixConnect::Instance() {
    return platform::Popover::Instance<winMatrixConnect>();
}

void winMatrixConnect::Event_Opening() {
    if (const platform::Appearance* look = platform::DarkMode()) look->ApplyTo(*this);
    // Each field falls back on its own: a missing address file does not keep the stored name from
    // being shown.
    ConsoleIP->setText(ReadRouterFile(kAddressFileName).value_or(QStringLiteral("10.101.91.101")));
    ConsoleUser->setText(ReadRouterFile(kNameFileName).value_or(QStringLiteral("smartvideohub")));
}

void winMatrixConnect::btnConnect_Pressed() {
    // Each file in a job of its own: one that fails does not keep the other from being saved.
    // The popover answers once the writer has told how both went.
    struct Saving {
        std::optional<QString> address;
        std::optional<QString> name;
        int answers = 0;
    };
    // Shared, because both callbacks may run after this function has returned; the last one to go
    // frees it.
    auto saving = std::make_shared<Saving>();
    const auto answered = [popover = QPointer<winMatrixConnect>(this), saving] {
        // The count goes up before the popover is checked, so it stays right even when the popover
        // is gone. The first answer makes it 1 and returns; the second makes it 2 and reports both
        // results, whichever file came first.
        if (++saving->answers < 2 || !popover) return;
        popover->Saved(saving->address, saving->name);
    };
    WriteRouterFile(kAddressFileName, ConsoleIP->text(), [saving, answered](auto why) {
        // The reason must be in place before answered runs, since this may be the second answer
        // and Saved reads both reasons at once.
        saving->address = std::move(why);
        answered();
    });
    WriteRouterFile(kNameFileName, ConsoleUser->text(), [saving, answered](auto why) {
        saving->name = std::move(why);
        answered();
    });
}

void winMatrixConnect::Saved(const std::optional<QString>& addressFailure,
                             const std::optional<QString>& nameFailure) {
    QStringList messages;
    QStringList reasons;
    if (addressFailure) {
        messages << QStringLiteral("Could not save the router address.");
        reasons << QStringLiteral("Router address: ") + *addressFailure;
    }
    if (nameFailure) {
        messages << QStringLiteral("Could not save the router name.");
        reasons << QStringLiteral("Router name: ") + *nameFailure;
    }
    // No message means neither write failed. If both failed, the status line joins two sentences
    // with a space, while the tooltip gives each reason a line of its own.
    if (messages.isEmpty()) {
        Close();
        return;
    }
    // Closing now would look like a save; stay open and say what failed.
    static_cast<ElidedLabel*>(Status)->SetFullText(messages.join(QLatin1Char(' ')));
    // Escaped, so a path in the reason can never be read as markup.
    Status->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>")
                           .arg(reasons.join(QLatin1Char('\n')).toHtmlEscaped()));
}

void winMatrixConnect::btnCancel_Pressed() { Close(); }

void winMatrixConnect::Event_Deactivated() { Close(); }
