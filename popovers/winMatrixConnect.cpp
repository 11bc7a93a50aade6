#include "popovers/winMatrixConnect.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <optional>

#include "platform/Anchors.h"
#include "platform/Appearance.h"
#include "platform/ConnectionWindowParts.h"
#include "platform/Drawing.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

using platform::Anchors;
using namespace platform;

namespace {

QString PathOf(const char* fileName) {
    return QString::fromStdString((platform::PreferencesFolder() / fileName).string());
}

// The whole file as text (invalid UTF-8 replaced), or nothing when it cannot be read.
std::optional<QString> ReadRouterFile(const char* fileName) {
    const QString path = PathOf(fileName);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > winMatrixConnect::kMaxFileBytes) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The file may have grown since it was looked at.
    const QByteArray bytes = file.read(winMatrixConnect::kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > winMatrixConnect::kMaxFileBytes) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

// Replaces the file whole or not at all; the reason when it could not.
std::optional<QString> WriteRouterFile(const char* fileName, const QString& text) {
    if (!platform::EnsurePreferencesFolder()) return QStringLiteral("no Preferences folder");
    QSaveFile file(PathOf(fileName));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

// A one-line plain-text label that elides what does not fit.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    void SetFullText(const QString& text) {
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
    PlaceInBorder(status, 21, 117, 178, 20,
                  Anchors::LockLeft | Anchors::LockRight | Anchors::LockBottom);
    Status = status;

    ConsoleIP->setFocus();
}

winMatrixConnect* winMatrixConnect::Instance() {
    return platform::Popover::Instance<winMatrixConnect>();
}

void winMatrixConnect::Event_Opening() {
    if (const platform::Appearance* look = platform::DarkMode()) look->ApplyTo(*this);
    ConsoleIP->setText(ReadRouterFile(kAddressFileName).value_or(QStringLiteral("10.101.91.101")));
    ConsoleUser->setText(ReadRouterFile(kNameFileName).value_or(QStringLiteral("smartvideohub")));
}

void winMatrixConnect::btnConnect_Pressed() {
    // Each file in a step of its own: one that fails does not keep the other from being saved.
    QStringList messages;
    QStringList reasons;
    if (auto why = WriteRouterFile(kAddressFileName, ConsoleIP->text())) {
        messages << QStringLiteral("Could not save the router address.");
        reasons << QStringLiteral("Router address: ") + *why;
    }
    if (auto why = WriteRouterFile(kNameFileName, ConsoleUser->text())) {
        messages << QStringLiteral("Could not save the router name.");
        reasons << QStringLiteral("Router name: ") + *why;
    }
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
