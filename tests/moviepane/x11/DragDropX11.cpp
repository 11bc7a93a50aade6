// A folder dragged onto a pane from another program, on a real X display under openbox: the X
// server carries the drag between the two programs, and xdotool moves the pointer as a user's
// hand does.
#include <gtest/gtest.h>

#include <QEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "X11Tools.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Label.h"
#include "platform/ListBox.h"
#include "tests/common/MovieClips.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"
#include "tests/moviepane/RecordingsSupport.h"

namespace fs = std::filesystem;
using testsupport::WaitFor;
using x11test::kWaitMs;

namespace {

bool XDo(const QStringList& arguments) { return x11test::RunTool("xdotool", arguments); }

bool MoveTo(QPoint global) {
    return XDo({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

// Where the window lies on the screen, by the X server's own measure (xdotool's counts the
// frame's offset once more under openbox); nothing when it could not be asked.
std::optional<QRect> ScreenRect(unsigned long long window) {
    QString out;
    if (!x11test::RunTool("xwininfo", {"-id", QString::number(window)}, &out)) return std::nullopt;
    const auto value = [&](const char* key) -> std::optional<int> {
        const auto found = QRegularExpression(QString(key) + ":\\s*(-?\\d+)").match(out);
        if (!found.hasMatch()) return std::nullopt;
        return found.captured(1).toInt();
    };
    const auto x = value("Absolute upper-left X"), y = value("Absolute upper-left Y");
    const auto width = value("Width"), height = value("Height");
    if (!x || !y || !width || !height) return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

// The other program, ended when the case ends however it ends; what it says is kept.
class DragSource {
public:
    explicit DragSource(const fs::path& dragged) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                         [this] { said_ += process_.readAllStandardOutput().toStdString(); });
        process_.start(ZEVRIN_DRAG_SOURCE, {QString::fromStdString(dragged.string())});
    }
    ~DragSource() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(kWaitMs)) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
    }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    // Its window, once the window manager has taken it in; 0 when it never came.
    unsigned long long Window() {
        unsigned long long id = 0;
        WaitFor(
            [&] {
                QString out;
                if (x11test::RunTool("xdotool", {"search", "--name", "^Zevrin drag source$"}, &out))
                    id = out.split('\n', Qt::SkipEmptyParts).value(0).toULongLong();
                return id != 0 && x11test::Managed(id);
            },
            kWaitMs, "the drag source's window managed", [&] { return State(); });
        return id;
    }
    bool Said(const std::string& line) const {
        return said_.find(line + "\n") != std::string::npos;
    }
    std::string State() const {
        return testsupport::HowItEnded(process_) + ", said \"" + said_ + "\"";
    }

private:
    QProcess process_;
    std::string said_;
};

// Where the X server's drag reaches the pane, in the pane's coordinates: watched, not taken.
class DragWatch : public QObject {
public:
    explicit DragWatch(QWidget* pane) { pane->installEventFilter(this); }
    std::vector<QPoint> moves;
    int drops = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
            moves.push_back(static_cast<QDragMoveEvent*>(event)->position().toPoint());
        if (event->type() == QEvent::Drop) ++drops;
        return false;
    }
};

class RealDrag : public RecordingsFolder {};

}  // namespace

// A folder holding a finished take and a newer .mp4 cut before its index, as OBS leaves one when
// it dies mid-take, dragged from another program onto the pane's movie view: the take opens with
// its row lit, the alert sounds once, and the pane names the newer file it could not read.
TEST_F(RealDrag, AFolderDraggedFromAnotherProgramOpensItsTakeAndNamesTheUnreadableNewest) {
    const fs::path older = Movie("older.mp4", t0);
    // Markup and a space, carried as a URL by the drag: the name comes back whole.
    const fs::path bad = folder.Path() / "<b>take 2.mp4";
    fs::copy_file(testsupport::ClipFile(testsupport::Clip::TruncatedMp4), bad);
    created[bad] = t0.AddSeconds(60);
    testsupport::WrittenAnHourAgo(bad);

    // Clear of the source's corner.
    pane.setGeometry(400, 200, 638, 400);
    pane.show();
    ASSERT_TRUE(WaitFor([&] { return x11test::Managed(pane); }, kWaitMs, "the pane managed"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane, kWaitMs));
    DragWatch watch(&pane);

    DragSource source(folder.Path());
    const unsigned long long sourceWindow = source.Window();
    ASSERT_NE(sourceWindow, 0u);
    const auto sourceRect = ScreenRect(sourceWindow);
    ASSERT_TRUE(sourceRect) << "the drag source's window has no place on the screen";
    const QPoint from = sourceRect->center();
    const QPoint to = pane.Playback->mapToGlobal(pane.Playback->rect().center());

    // The hand: on the source, press, over to the movie view in steps, and let go once the
    // pointer shows the pane takes a copy. The source passes on no move while it awaits the
    // pane's answer to the one before, so each step over the pane waits until the pane felt it:
    // the answer has reached the X server by then, ahead of the next step's move.
    ASSERT_TRUE(MoveTo(from));
    bool held = false;
    testsupport::Undo letGo([&] {
        if (held) XDo({"mouseup", "1"});
    });
    held = XDo({"mousedown", "1"});
    ASSERT_TRUE(held);
    ASSERT_TRUE(WaitFor([&] { return source.Said("pressed"); }, kWaitMs,
                        "the press on the drag source", [&] { return source.State(); }));
    constexpr int kSteps = 16;
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint at = from + (to - from) * step / kSteps;
        ASSERT_TRUE(MoveTo(at));
        if (!pane.geometry().contains(at)) continue;
        ASSERT_TRUE(WaitFor(
            [&] { return !watch.moves.empty() && watch.moves.back() == pane.mapFromGlobal(at); },
            kWaitMs, "the drag felt by the pane at step " + std::to_string(step),
            [&] { return source.State(); }));
    }
    ASSERT_TRUE(WaitFor([&] { return source.Said("accepted copy"); }, kWaitMs,
                        "the pointer showing a copy taken", [&] { return source.State(); }));
    held = false;
    ASSERT_TRUE(XDo({"mouseup", "1"}));

    const auto saysBad = [&] {
        return pane.FileNote->isVisible() &&
               pane.FileNote->Text() ==
                   QStringLiteral("The file \"<b>take 2.mp4\" cannot be read as a movie.");
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            return watch.drops == 1 && beeps == 1 && saysBad() && pane.File == older &&
                   pane.Playback->CurrentMovie().Path().toStdString() == older.string() &&
                   !pane.Playback->HasFailed() && !pane.Playback->CurrentFrame().isNull();
        },
        testsupport::kSlowFactMs,
        "the drop, the alert, the words for the newest and the take on show",
        [&] { return source.State() + "; " + pane.Playback->Describe(); }));
    EXPECT_TRUE(WaitFor([&] { return source.Said("ended copy"); }, kWaitMs,
                        "the source told the copy was taken", [&] { return source.State(); }));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(pane.Recordings->Folder, folder.Path());
    EXPECT_EQ(Tags(), (std::vector<std::string>{bad.string(), older.string()}));
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 1);
    EXPECT_EQ(loaded.back(), older);
}
