/*
 * Drives the router popover through its real widgets and real files in a configuration folder made
 * by the fixture. The usual path is to put files in place, open the window, type into its two
 * fields, press a button or key, and compare the bytes on disk with what the window shows. Saving
 * goes through platform::FileWriter, so a test drains that before it looks at the files or asks
 * whether Connect closed the window. A closed window is destroyed only by a deferred delete, which
 * the tests that reopen it flush first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <string>

#include "PopoverFixture.h"
#include "platform/Anchors.h"
#include "platform/FileWriter.h"
#include "popovers/winMatrixConnect.h"
#include "tests/common/Mounts.h"
#include "tests/common/UserInput.h"

using popovertest::Closed;
using popovertest::InWindow;
using popovertest::TypeInto;
namespace fs = std::filesystem;

namespace {

class MatrixConnect : public popovertest::ConfigFolder {
protected:
    // A failed ASSERT leaves the test body early with the window still open. It is closed here
    // before the base class takes down the folder it works on.
    void TearDown() override {
        if (auto* open = platform::Popover::OpenInstance<winMatrixConnect>()) open->Close();
        ConfigFolder::TearDown();
    }

    // What the Video menu's command does.
    winMatrixConnect* Open() {
        auto* window = winMatrixConnect::Instance();
        window->ShowCentred(nullptr, true);
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function
        // and this one returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    void CloseAndForget(winMatrixConnect* window) {
        window->Close();
        // A deferred delete normally waits for the event loop, which a test body never returns to.
        // Sending the events by hand destroys the window now, so the next opening does not meet
        // the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    fs::path AddressFile() const { return Folder() / winMatrixConnect::kAddressFileName; }
    fs::path NameFile() const { return Folder() / winMatrixConnect::kNameFileName; }
};

TEST_F(MatrixConnect, OpeningShowsTheFilesAsTheyAreOrTheFallbackTexts) {
    const QString fallbackAddress = QStringLiteral("10.101.91.101");
    const QString fallbackName = QStringLiteral("smartvideohub");
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // none: no file
        std::optional<QString> shown;      // none: the fallback text
    };
    // The same bytes go into both files. 65536 bytes are still shown whole, while 1048576 bytes
    // count as unusable and give the fallback text. The invalid literal is split in two because a
    // hex escape takes every hex digit that follows, so "\xFFb" would be read as one number.
    const Case cases[] = {
        {"ascii", "10.0.0.5", QStringLiteral("10.0.0.5")},
        {"non-ascii", "B\xC3\xBChne-\xCE\xA9", QString::fromUtf8("B\u00fchne-\u03a9")},
        {"empty file", "", QString()},
        {"line end kept", "hub 1\n", QStringLiteral("hub 1\n")},
        {"invalid utf-8",
         "a\xFF"
         "b",
         QString::fromUtf8("a\uFFFDb")},
        {"at the cap", std::string(64 * 1024, 'x'), QString(64 * 1024, QLatin1Char('x'))},
        {"over the cap", std::string(1024 * 1024, 'x'), std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, or "missing" would find the large files of "over the
        // cap". Removing a path that does not exist is no error.
        fs::remove(AddressFile());
        fs::remove(NameFile());
        if (c.bytes) {
            WriteBytes(AddressFile(), *c.bytes);
            WriteBytes(NameFile(), *c.bytes);
        }
        QPointer<winMatrixConnect> window = Open();
        // The empty file has a present but empty QString here, so value_or expects an empty field.
        // Only a case without a value expects the fallback.
        EXPECT_EQ(window->ConsoleIP->text(), c.shown.value_or(fallbackAddress));
        EXPECT_EQ(window->ConsoleUser->text(), c.shown.value_or(fallbackName));
        CloseAndForget(window);
    }

    // A folder is no file: its field falls back, the other file is still read.
    fs::remove(AddressFile());
    fs::create_directory(AddressFile());
    WriteBytes(NameFile(), "desk");
    QPointer<winMatrixConnect> window = Open();
    EXPECT_EQ(window->ConsoleIP->text(), fallbackAddress);
    EXPECT_EQ(window->ConsoleUser->text(), QStringLiteral("desk"));
}

TEST_F(MatrixConnect, ConnectWritesExactlyTheFieldsAndCloses) {
    struct Case {
        QString address, name;
        const char *addressBytes, *nameBytes;
    };
    // Neither field is checked or trimmed: " not an address " must arrive with its blanks,
    // non-ASCII text arrives as UTF-8, and empty fields are a valid choice that is saved as such.
    const Case cases[] = {
        {QStringLiteral("192.168.1.20"), QStringLiteral("hub"), "192.168.1.20", "hub"},
        {QString::fromUtf8("B\u00fchne-\u03a9"), QStringLiteral(" not an address "),
         "B\xC3\xBChne-\xCE\xA9", " not an address "},
        {QString(), QString(), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addressBytes);
        QPointer<winMatrixConnect> window = Open();
        TypeInto(window->ConsoleIP, c.address);
        TypeInto(window->ConsoleUser, c.name);
        userinput::Click(window->btnConnect);
        // Whether the window closes depends on how the writes end, so they must have finished
        // before the next check.
        ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the router files";
        EXPECT_TRUE(Closed(window));
        EXPECT_EQ(ReadBytes(AddressFile()), c.addressBytes);
        EXPECT_EQ(ReadBytes(NameFile()), c.nameBytes);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The round trip also tells an empty file from a missing one: after saving two empty
        // fields, a missing file would bring back the fallback texts.
        QPointer<winMatrixConnect> again = Open();
        EXPECT_EQ(again->ConsoleIP->text(), c.address);
        EXPECT_EQ(again->ConsoleUser->text(), c.name);
        CloseAndForget(again);
    }
}

TEST_F(MatrixConnect, AnAddressThatCannotBeSavedKeepsTheWindowOpenAndStillSavesTheName) {
    // A directory at the file's path cannot be replaced by a file. The entry inside keeps it from
    // being removed as an empty directory and shows afterwards whether anything was touched.
    fs::create_directory(AddressFile());
    WriteBytes(AddressFile() / "inside", "kept");
    QPointer<winMatrixConnect> window = Open();
    TypeInto(window->ConsoleIP, QStringLiteral("10.1.1.1"));
    TypeInto(window->ConsoleUser, QStringLiteral("stage hub"));
    userinput::Click(window->btnConnect);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the router files";

    EXPECT_FALSE(window->IsClosed());
    EXPECT_EQ(window->Status->toolTip().isEmpty(), false);
    // The tooltip carries the whole message, while the label's own text is cut to its width. That
    // is why the prefix check further down drops the last character, the ellipsis, before it
    // compares.
    EXPECT_TRUE(window->Status->toolTip().contains(QStringLiteral("Router address")));
    EXPECT_EQ(ReadBytes(NameFile()), "stage hub");
    EXPECT_TRUE(fs::is_directory(AddressFile()));
    EXPECT_EQ(ReadBytes(AddressFile() / "inside"), "kept");
    // Elided to its width, the full text is what the user reads first.
    EXPECT_TRUE(QStringLiteral("Could not save the router address.")
                    .startsWith(window->Status->text().chopped(1)));
    EXPECT_EQ(window->Status->textFormat(), Qt::PlainText);

    // Once the way is clear, Connect saves and closes.
    fs::remove_all(AddressFile());
    userinput::Click(window->btnConnect);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the router files";
    EXPECT_TRUE(Closed(window));
    EXPECT_EQ(ReadBytes(AddressFile()), "10.1.1.1");
}

TEST_F(MatrixConnect, WhenNeitherFileCanBeSavedBothAreNamedAndTheOldFilesStay) {
    // The folder is unwritable: neither file can be replaced.
    WriteBytes(AddressFile(), "10.0.0.1");
    WriteBytes(NameFile(), "old hub");
    // Kept before the environment changes, because it is needed to point XDG_CONFIG_HOME back.
    const fs::path folder = Folder();
    QPointer<winMatrixConnect> window = Open();
    TypeInto(window->ConsoleIP, QStringLiteral("10.0.0.2"));
    TypeInto(window->ConsoleUser, QStringLiteral("new hub"));
    // A file standing where the Preferences folder should be: nothing can be written.
    const fs::path elsewhere = folder.parent_path() / (folder.filename().string() + "-file");
    WriteBytes(elsewhere, "");
    // Switched only after the window has opened and read the old files. Nothing can be created
    // below a regular file, even by root, whom plain folder permissions would not stop.
    setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
    userinput::Click(window->btnConnect);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the router files";
    // Put back after the drain, so that the writes run to their end while the path is still
    // blocked.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    fs::remove(elsewhere);

    EXPECT_FALSE(window->IsClosed());
    EXPECT_TRUE(window->Status->toolTip().contains(QStringLiteral("Router address")));
    EXPECT_TRUE(window->Status->toolTip().contains(QStringLiteral("Router name")));
    EXPECT_EQ(ReadBytes(AddressFile()), "10.0.0.1");
    EXPECT_EQ(ReadBytes(NameFile()), "old hub");
}

TEST_F(MatrixConnect, OnAFullDiskTheOldFilesStayWholeAndConnectSaysSo) {
    // The mount has to come before the files, since it would hide any that were already in the
    // folder.
    ZEVRIN_MOUNT_TMPFS(disk, Folder(), "64k");
    WriteBytes(AddressFile(), "10.0.0.1");
    WriteBytes(NameFile(), "old hub");
    // Written last, so it takes exactly what the two old files leave of the 64k.
    testsupport::FillDiskLeaving(Folder() / "filler", 0);
    QPointer<winMatrixConnect> window = Open();
    TypeInto(window->ConsoleIP, QStringLiteral("10.0.0.2"));
    TypeInto(window->ConsoleUser, QStringLiteral("new hub"));
    userinput::Click(window->btnConnect);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the router files";

    EXPECT_FALSE(window->IsClosed());
    EXPECT_TRUE(window->Status->toolTip().contains(QStringLiteral("No space left on device")))
        << window->Status->toolTip().toStdString();
    EXPECT_EQ(ReadBytes(AddressFile()), "10.0.0.1");
    EXPECT_EQ(ReadBytes(NameFile()), "old hub");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Folder())) ++files;
    // The address, the name and the filler. A temporary file left behind by a failed save would
    // make it four.
    EXPECT_EQ(files, 3u);

    fs::remove(Folder() / "filler");
    userinput::Click(window->btnConnect);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the router files";
    EXPECT_TRUE(Closed(window));
    EXPECT_EQ(ReadBytes(AddressFile()), "10.0.0.2");
    EXPECT_EQ(ReadBytes(NameFile()), "new hub");
}

TEST_F(MatrixConnect, ReturnConnectsEscapeCancelsAndNothingButConnectWrites) {
    WriteBytes(AddressFile(), "10.0.0.1");
    WriteBytes(NameFile(), "hub");
    // The plus turns each captureless lambda into a plain function pointer. Without it the three
    // would have different types and could not share one list.
    const auto ways = {
        +[](winMatrixConnect* w) { userinput::Click(w->btnCancel); },
        +[](winMatrixConnect* w) { userinput::Key(w, Qt::Key_Escape); },
        +[](winMatrixConnect* w) {
            // Sent straight to the window, so the case does not depend on a window manager moving
            // the activation.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(w, &deactivate);
        },
    };
    int way = 0;
    for (auto close : ways) {
        SCOPED_TRACE(way++);
        QPointer<winMatrixConnect> window = Open();
        TypeInto(window->ConsoleIP, QStringLiteral("10.9.9.9"));
        TypeInto(window->ConsoleUser, QStringLiteral("other"));
        close(window);
        EXPECT_TRUE(Closed(window));
        EXPECT_EQ(ReadBytes(AddressFile()), "10.0.0.1");
        EXPECT_EQ(ReadBytes(NameFile()), "hub");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QPointer<winMatrixConnect> window = Open();
    TypeInto(window->ConsoleIP, QStringLiteral("10.0.0.7"));
    userinput::Key(window, Qt::Key_Return);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the router files";
    EXPECT_TRUE(Closed(window));
    EXPECT_EQ(ReadBytes(AddressFile()), "10.0.0.7");
}

TEST_F(MatrixConnect, GrowingTheWindowMovesAndStretchesTheAnchoredControls) {
    QPointer<winMatrixConnect> window = Open();
    platform::Anchors::SetSize(window, 404 + 40, 158 + 25);
    struct Case {
        const char* name;
        QWidget* control;
        QRect expected;
    };
    // The window is now 444 by 183. The border keeps 1 pixel on each side, giving 442 by 181.
    // Connect ends at 343 + 80 = 423 and 142 + 20 = 162, 21 pixels from the right and bottom
    // edges. The fields stretch to the same right edge, 115 + 308 = 423, and Status ends at 239,
    // 12 pixels before Cancel.
    const Case cases[] = {
        {"WindowBorder", window->WindowBorder, QRect(1, 1, 442, 181)},
        {"Label1", window->Label1, QRect(21, 21, 82, 20)},
        {"btnConnect", window->btnConnect, QRect(343, 142, 80, 20)},
        {"btnCancel", window->btnCancel, QRect(251, 142, 80, 20)},
        {"ConsoleIP", window->ConsoleIP, QRect(115, 21, 308, 22)},
        {"Label2", window->Label2, QRect(21, 53, 82, 20)},
        {"ConsoleUser", window->ConsoleUser, QRect(115, 53, 308, 22)},
        {"Label3", window->Label3, QRect(21, 85, 402, 20)},
        {"Status", window->Status, QRect(21, 142, 218, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InWindow(c.control), c.expected);
    }
    EXPECT_EQ(window->minimumSize(), QSize(64, 64));
    EXPECT_EQ(window->maximumSize(), QSize(32000, 32000));
}

}  // namespace
