/*
 * Drives the console connection popover through real clicks and keys and checks what reaches the
 * main window, the link and the preferences. The fixture registers a Preferences object and a fake
 * main window, then a click on its strip opens the popover. Connect is expected to pass the fields
 * to all three, and the other ways of closing to change none. Saves run through FileWriter, so
 * tests drain it before reading the file, and those that reopen the popover first flush deferred
 * deletes so that the closed one is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHostAddress>
#include <QTest>
#include <memory>

#include "PopoverFixture.h"
#include "console/EOSOSC.h"
#include "platform/Anchors.h"
#include "platform/Drawing.h"
#include "platform/Errors.h"
#include "platform/FileWriter.h"
#include "popovers/ConsoleConnectHost.h"
#include "popovers/winConsoleConnect.h"
#include "prefs/Preferences.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/Scoped.h"
#include "tests/common/UserInput.h"

using popovertest::ClickIndicator;
using popovertest::Closed;
using popovertest::InWindow;
using popovertest::TypeInto;

namespace {

// The main window as the popover sees it: a real console link, and the log list's user
// number, set after the window's.
class FakeMainWindow : public ConsoleConnectHost {
public:
    std::int64_t ActiveUserID() const override { return activeUserID; }
    // Sets both numbers, so a test can tell from either that the popover called this.
    void SetActiveUserID(std::int64_t user) override {
        activeUserID = user;
        logListActiveUserID = user;
    }
    EOSOSC& SocketEOS() override { return link; }

    // The two start values differ from each other and from the stored default user 1, so an
    // unwanted update is visible.
    std::int64_t activeUserID = -1;
    std::int64_t logListActiveUserID = 6;
    EOSOSC link;
};

// Owns what the popover finds through global registrations. The members outlive TearDown, which
// takes the registrations back before they are destroyed.
class ConsoleConnect : public popovertest::ConfigFolder {
protected:
    void SetUp() override {
        // Comes first, as Preferences works on a file in the folder that the base class prepares.
        ConfigFolder::SetUp();
        prefs = std::make_unique<Preferences>();
        RegisteredPrefs.Set(prefs.get());
        ConsoleConnectHost::Registered.Set(&window);
        strip.Pressed = [](QWidget* self) {
            winConsoleConnect::Instance()->ShowAnchored(self, platform::Popover::Edge::Above);
        };
        strip.resize(200, 20);
        strip.show();
        // The strip must be on screen before Open can click it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    }
    void TearDown() override {
        // Some tests end with the popover open; it is closed while the preferences and the window
        // are still registered.
        if (auto* open = platform::Popover::OpenInstance<winConsoleConnect>()) open->Close();
        ConsoleConnectHost::Registered.Clear();
        RegisteredPrefs.Clear();
        ConfigFolder::TearDown();
    }

    // A click on the console strip.
    winConsoleConnect* Open() {
        userinput::Click(&strip);
        auto* popover = platform::Popover::OpenInstance<winConsoleConnect>();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_NE(popover, nullptr);
        if (popover) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
        }
        return popover;
    }
    std::string PrefsFileBytes() const { return ReadBytes(Folder() / Preferences::kFileName); }

    std::unique_ptr<Preferences> prefs;
    FakeMainWindow window;
    popovertest::Strip strip;
};

TEST_F(ConsoleConnect, OpensWithTheStoredValues) {
    struct Case {
        const char* name;
        std::string address;
        std::int64_t user;
        bool useSLIP;
        const char* userText;
        int index;
    };
    // The index is the chosen framing: 1 for SLIP, 0 for the length prefix. Addresses are expected
    // back unchanged, blanks included.
    const Case cases[] = {
        {"defaults", "10.101.31.101", 1, true, "1", 1},
        {"length prefix, user 0, empty address", "", 0, false, "0", 0},
        {"negative user, blanks kept", " 10.0.0.1 ", -12, true, "-12", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed in memory only, without a save, so the popover has to read the registered object
        // and not the file.
        prefs->EOSIP = c.address;
        prefs->EOSUser = c.user;
        prefs->EOSUseSLIP = c.useSLIP;
        QPointer<winConsoleConnect> popover = Open();
        EXPECT_EQ(popover->ConsoleIP->text().toStdString(), c.address);
        EXPECT_EQ(popover->ConsoleUser->text().toStdString(), c.userText);
        EXPECT_EQ(popover->TCPFormat->SelectedIndex(), c.index);
        userinput::Click(popover->btnCancel);
        // Carries out pending deleteLater calls now, so the next round opens a new popover instead
        // of meeting the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ConsoleConnect, OpeningLeavesTheLookAloneWithoutDarkModeAndKeepsFixedColoursWithIt) {
    // Taken before dark mode is registered, as the reference for the plain popover.
    const QColor platformButton = QApplication::palette().color(QPalette::Button);
    QPointer<winConsoleConnect> plain = Open();
    EXPECT_EQ(plain->btnConnect->palette().color(QPalette::Button), platformButton);
    EXPECT_EQ(plain->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Window));
    userinput::Click(plain->btnCancel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto dark = platform::Appearance::Dark();
    // Declared after `dark`, so it is undone first and the registration never points to a
    // destroyed object.
    const testsupport::ScopedRegistration darkMode(platform::RegisteredDarkMode, dark.get());
    QPointer<winConsoleConnect> popover = Open();
    EXPECT_EQ(popover->btnConnect->palette().color(QPalette::Button),
              dark->Palette().color(QPalette::Button));
    EXPECT_EQ(popover->Label1->palette().color(QPalette::WindowText), QColor(0xCC, 0xCC, 0xCC));
    // The input fields stay black on white even in dark mode, unlike the button, which follows the
    // dark palette.
    EXPECT_EQ(popover->ConsoleIP->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(popover->ConsoleUser->palette().color(QPalette::Text), QColor(Qt::black));
    QImage image(popover->size(), QImage::Format_ARGB32);
    popover->render(&image);
    // The mask drops alpha, leaving the colour channels to compare.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x131313u);  // outside the border: the frame
    // Row 1 is the border's top line, since the border starts one pixel inside the window; row 10
    // below is its fill.
    EXPECT_EQ(image.pixel(150, 1) & 0xFFFFFF, 0x986C0Au);
    EXPECT_EQ(image.pixel(150, 10) & 0xFFFFFF, 0x131313u);
    EXPECT_EQ(popover->WindowBorder->FillColour(), platform::Colour(0x131313));
}

TEST_F(ConsoleConnect, ConnectAppliesTheFieldsToTheWindowTheLinkAndThePreferences) {
    struct Case {
        const char* user;
        std::int64_t active;
        std::int64_t stored;
    };
    // The user text is read as a leading integer: blanks and a sign are accepted, reading stops at
    // the first other character, and values too large are clamped to the 64-bit range. So "7.9"
    // gives 7, "1e3" gives 1 and "-2.5" gives -2, not -3. Text without digits gives 0. Only the
    // empty field separates the two results: the window gets -1 while 0 is stored.
    const Case cases[] = {
        {"", -1, 0},
        {"7", 7, 7},
        {"7.9", 7, 7},
        {"-2.5", -2, -2},
        {"abc", 0, 0},
        {" 12", 12, 12},
        {"99999999999999999999", INT64_MAX, INT64_MAX},
        {"-99999999999999999999", INT64_MIN, INT64_MIN},
        {"+5x", 5, 5},
        {"1e3", 1, 1},
        {"   ", 0, 0},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("user \"") + c.user + "\"");
        // Rows alternate, starting with SLIP and a padded address, then the length prefix and an
        // empty address, so each connect has to change framing and address from the row before.
        const bool slip = row++ % 2 == 0;
        const QString address = slip ? QStringLiteral(" 127.0.0.1 ") : QString();
        QPointer<winConsoleConnect> popover = Open();
        TypeInto(popover->ConsoleIP, address);
        TypeInto(popover->ConsoleUser, QString::fromUtf8(c.user));
        ClickIndicator(popover->TCPFormat->Item(slip ? 1 : 0));
        userinput::Click(popover->btnConnect);

        EXPECT_TRUE(Closed(popover));
        EXPECT_EQ(window.activeUserID, c.active);
        EXPECT_EQ(window.logListActiveUserID, c.active);
        EXPECT_EQ(window.link.UseSLIP, slip);
        EXPECT_EQ(window.link.Port, 3032);
        // The blanks around the address are expected to survive; nothing trims it on the way to
        // the link or the file.
        EXPECT_EQ(window.link.Address, address.toStdString());
        EXPECT_EQ(prefs->EOSUser, c.stored);

        // Already in the file, as a new reader finds it.
        ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        Preferences stored;
        EXPECT_EQ(stored.EOSIP, address.toStdString());
        EXPECT_EQ(stored.EOSUser, c.stored);
        EXPECT_EQ(stored.EOSUseSLIP, slip);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The next popover shows what was stored, never an empty user.
        QPointer<winConsoleConnect> again = Open();
        // After the empty row this shows "0", although the window's active user is -1.
        EXPECT_EQ(again->ConsoleUser->text().toStdString(), std::to_string(c.stored));
        userinput::Click(again->btnCancel);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The link belongs to the fixture and is left connected or trying by the last row.
    window.link.Close();
}

TEST_F(ConsoleConnect, ConnectOnALiveLinkMovesToTheNewConsoleAndFraming) {
    using fakeconsole::FakeConsole;
    // The console port is fixed, so two consoles need two loopback addresses, ones that
    // no other test program running beside this one holds.
    const auto slipPeer = FakeConsole::OnFreeLoopbackAddress(FakeConsole::Framing::SLIP, {}, 3032);
    const auto prefixPeer =
        FakeConsole::OnFreeLoopbackAddress(FakeConsole::Framing::LengthPrefix, {}, 3032);
    // Without both consoles the dereferences below would be invalid, so the test stops here.
    ASSERT_TRUE(slipPeer && prefixPeer) << "no two 127.0.0.N addresses are free on port 3032";
    FakeConsole& slipConsole = *slipPeer;
    FakeConsole& prefixConsole = *prefixPeer;
    const QString slipAddress = slipConsole.Address().toString();
    const QString prefixAddress = prefixConsole.Address().toString();
    // Set before the first connect, so it already holds when the link comes up.
    slipConsole.SetAnswering(false);
    prefixConsole.SetAnswering(false);

    QPointer<winConsoleConnect> first = Open();
    TypeInto(first->ConsoleIP, slipAddress);
    ClickIndicator(first->TCPFormat->Item(1));
    userinput::Click(first->btnConnect);
    // Once up, the link asks for the show: the console reads it only in its own framing.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !slipConsole.Requests().empty(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Opened while the link to the first console is still up, so Connect has to replace a live
    // connection rather than start from a closed one.
    QPointer<winConsoleConnect> second = Open();
    EXPECT_EQ(second->ConsoleIP->text(), slipAddress);
    TypeInto(second->ConsoleIP, prefixAddress);
    ClickIndicator(second->TCPFormat->Item(0));
    userinput::Click(second->btnConnect);
    // A request arriving here shows that the framing changed along with the address, as this
    // console reads only the length prefix.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !prefixConsole.Requests().empty(); }));
    // The old console learns of the disconnect through its own socket, some time after the new
    // link is up, hence the wait.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !slipConsole.HasClient(); }));
    // The first request is the same for both consoles once unpacked; only the framing around it
    // differs.
    EXPECT_EQ(prefixConsole.Requests().front(), slipConsole.Requests().front());
    EXPECT_FALSE(window.link.UseSLIP);
    EXPECT_EQ(prefs->EOSIP, prefixAddress.toStdString());
    window.link.Close();
}

TEST_F(ConsoleConnect, ReturnConnectsAndEscapeCancels) {
    QPointer<winConsoleConnect> popover = Open();
    TypeInto(popover->ConsoleIP, QStringLiteral("10.0.0.9"));
    userinput::Key(popover, Qt::Key_Return);
    EXPECT_TRUE(Closed(popover));
    EXPECT_EQ(prefs->EOSIP, "10.0.0.9");
    EXPECT_EQ(window.link.Address, "10.0.0.9");
    // Ends the attempt to reach the typed address before the popover is opened again.
    window.link.Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QPointer<winConsoleConnect> cancelled = Open();
    TypeInto(cancelled->ConsoleIP, QStringLiteral("10.0.0.10"));
    userinput::Key(cancelled, Qt::Key_Escape);
    EXPECT_TRUE(Closed(cancelled));
    // Still the address from the Return half: the text typed before Escape was dropped.
    EXPECT_EQ(prefs->EOSIP, "10.0.0.9");
}

TEST_F(ConsoleConnect, CancelEscapeAndDeactivationChangeNothing) {
    // Writes the file once, so there are known bytes to compare with after each way of closing.
    prefs->Save();
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
    const std::string fileBefore = PrefsFileBytes();
    // The unary plus turns each lambda into a plain function pointer; without it the three have
    // different types and the list can't be deduced.
    const auto ways = {
        +[](winConsoleConnect* p) { userinput::Click(p->btnCancel); },
        +[](winConsoleConnect* p) { userinput::Key(p, Qt::Key_Escape); },
        +[](winConsoleConnect* p) {
            // Sent directly to the popover, so the result doesn't depend on the window system
            // moving the focus.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(p, &deactivate);
        },
    };
    int way = 0;
    for (auto close : ways) {
        SCOPED_TRACE(way++);
        QPointer<winConsoleConnect> popover = Open();
        // All three fields are moved away from their stored values, so a change that slipped
        // through would show in the checks below.
        TypeInto(popover->ConsoleIP, QStringLiteral("10.9.9.9"));
        TypeInto(popover->ConsoleUser, QStringLiteral("42"));
        ClickIndicator(popover->TCPFormat->Item(0));
        close(popover);
        EXPECT_TRUE(Closed(popover));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(PrefsFileBytes(), fileBefore);
        EXPECT_EQ(prefs->EOSIP, "10.101.31.101");
        EXPECT_EQ(prefs->EOSUser, 1);
        EXPECT_TRUE(prefs->EOSUseSLIP);
        EXPECT_EQ(window.activeUserID, -1);
        EXPECT_EQ(window.logListActiveUserID, 6);
        // Empty address, port 0 and no SLIP are the link's starting state. The preferences hold
        // SLIP as true, so a false here also shows that nothing was copied from them.
        EXPECT_EQ(window.link.Address, "");
        EXPECT_EQ(window.link.Port, 0);
        EXPECT_FALSE(window.link.UseSLIP);
    }
}

TEST_F(ConsoleConnect, GrowingTheWindowMovesAndStretchesTheAnchoredControls) {
    QPointer<winConsoleConnect> popover = Open();
    // Grows the window by 50 across and 30 down from 300 by 180.
    platform::Anchors::SetSize(popover, 300 + 50, 180 + 30);
    struct Case {
        const char* name;
        QWidget* control;
        QRect expected;
    };
    // Positions are in window coordinates. The buttons follow the bottom right corner: btnConnect
    // ends at 249 + 80 = 329 and 169 + 20 = 189, 21 pixels from both edges of 350 by 210.
    // ConsoleUser and TCPFormat stretch to the same right edge, 115 + 214 = 329, while the labels
    // stay at the left.
    const Case cases[] = {
        {"WindowBorder", popover->WindowBorder, QRect(1, 1, 348, 208)},
        {"Label1", popover->Label1, QRect(21, 21, 75, 20)},
        {"btnConnect", popover->btnConnect, QRect(249, 169, 80, 20)},
        {"btnCancel", popover->btnCancel, QRect(157, 169, 80, 20)},
        {"ConsoleIP", popover->ConsoleIP, QRect(115, 21, 164, 22)},
        {"Label2", popover->Label2, QRect(21, 53, 82, 20)},
        {"ConsoleUser", popover->ConsoleUser, QRect(115, 53, 214, 22)},
        {"TCPFormat", popover->TCPFormat, QRect(115, 87, 214, 45)},
        {"Label3", popover->Label3, QRect(21, 85, 82, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InWindow(c.control), c.expected);
    }
}

TEST_F(ConsoleConnect, ConnectWithoutAMainWindowFailsAndStaysOpen) {
    QPointer<winConsoleConnect> popover = Open();
    // Cleared only after opening, so the popover itself comes up normally and just the connect
    // finds no window.
    ConsoleConnectHost::Registered.Clear();
    // Called directly instead of by a click, so the exception reaches EXPECT_THROW without passing
    // through Qt's event delivery.
    EXPECT_THROW(popover->btnConnect_Pressed(), platform::NilObjectException);
    EXPECT_FALSE(popover->IsClosed());
    EXPECT_EQ(prefs->EOSIP, "10.101.31.101");
}

}  // namespace
