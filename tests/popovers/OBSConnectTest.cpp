// The OBS connection popover with a real link and real preferences in a temporary folder; the
// keychain and the message box are recording fakes that answer when told.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "obs/AppOBS.h"
#include "obs/OBSSocket.h"
#include "platform/Anchors.h"
#include "platform/Appearance.h"
#include "platform/ConnectionWindowParts.h"
#include "platform/Dialogs.h"
#include "platform/FileWriter.h"
#include "platform/Keychain.h"
#include "popovers/winOBSConnect.h"
#include "prefs/Preferences.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/popovers/PopoverFixture.h"

using platform::Keychain;
using popovertest::TypeInto;
using testsupport::WaitFor;

namespace {

// Keeps every call and answers only when the test says so, as a keychain that is slow to ask.
class FakeKeychain : public Keychain {
public:
    // One request as it was made. The password stays empty for reads and deletes.
    struct Call {
        std::string what, key, password;
    };

    void Read(const std::string& key,
              std::function<void(Result, const std::string&)> done) override {
        calls.push_back({"read", key, ""});
        // Only stored, so the test can type, close the popover or do nothing before the answer
        // comes.
        reads.push_back(std::move(done));
    }
    void Write(const std::string& key, const std::string& password,
               std::function<void(Result)> done) override {
        calls.push_back({"write", key, password});
        changes.push_back(std::move(done));
    }
    void Delete(const std::string& key, std::function<void(Result)> done) override {
        calls.push_back({"delete", key, ""});
        changes.push_back(std::move(done));
    }

    void AnswerRead(Result result, const std::string& password = "") {
        ASSERT_FALSE(reads.empty());
        // Taken out of the queue before it runs, because the callback may ask the keychain again
        // and change the queue. Answers go to the oldest request first, so a read left open by an
        // earlier popover would be answered before a newer one.
        auto done = std::move(reads.front());
        reads.pop_front();
        done(result, password);
    }
    void AnswerChange(Result result) {
        ASSERT_FALSE(changes.empty());
        auto done = std::move(changes.front());
        changes.pop_front();
        done(result);
    }

    // A log that answering does not shorten. Tests clear it between cases to count the calls of
    // one opening.
    std::vector<Call> calls;
    std::deque<std::function<void(Result, const std::string&)>> reads;
    // Writes and deletes wait in one queue and are answered in the order they were made.
    std::deque<std::function<void(Result)>> changes;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A control's rectangle in its window's coordinates.
QRect InWindow(const QWidget* control) {
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

// sendEvent delivers before it returns, so the popover has already reacted when the next line
// runs.
void Deactivate(QWidget* window) {
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(window, &deactivate);
}

// Puts a real link and real preferences behind the popover and keeps the keychain and message box
// under the test's control. The registered objects are members of the fixture, so TearDown has to
// unregister them before they are destroyed.
class OBSConnect : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
        setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
        // Starts from the standard look, whatever an earlier test registered.
        platform::RegisteredDarkMode.Clear();
        prefs = std::make_unique<Preferences>();
        RegisteredPrefs.Set(prefs.get());
        RegisteredOBS.Set(&link);
        Keychain::SetFake(&keychain);
        // Only the first handler is given. It records the text and then runs whileBoxOpen, which
        // stands for what happens on screen while the box is up.
        platform::Dialogs::SetFake({[this](const std::string& text) {
                                        boxes.push_back(text);
                                        if (whileBoxOpen) whileBoxOpen();
                                    },
                                    {},
                                    {},
                                    {},
                                    {}});
        // The password kept without a keychain outlives the popover and even the test, so it is
        // dropped both here and in TearDown. Otherwise one test's password would fill the next
        // one's field.
        winOBSConnect::ForgetKeptPassword();
        strip.Pressed = [](QWidget* self) {
            winOBSConnect::Instance()->ShowAnchored(self, platform::Popover::Edge::Above);
        };
        strip.resize(200, 20);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    }
    // The link tries a port nobody listens on and gives up, saying why.
    void FailToConnect() {
        // Listening without a port number lets the system choose a free one. Closing the server
        // then leaves a local port that refuses at once, with no fixed number that might be in
        // use.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        link.Connect("ws://127.0.0.1:" + std::to_string(port));
        ASSERT_TRUE(WaitFor([&] { return !link.FailureReason().empty(); }));
    }
    void TearDown() override {
        // The popover goes first, and its deferred delete is flushed while the link, preferences
        // and fakes it may use are still in place.
        if (auto* open = platform::Popover::OpenInstance<winOBSConnect>()) open->Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        link.Close();
        winOBSConnect::ForgetKeptPassword();
        platform::Dialogs::SetFake({});
        Keychain::SetFake(nullptr);
        RegisteredOBS.Clear();
        RegisteredPrefs.Clear();
        platform::RegisteredDarkMode.Clear();
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    }

    // A click on the OBS strip.
    winOBSConnect* Open() {
        userinput::Click(&strip);
        auto* popover = platform::Popover::OpenInstance<winOBSConnect>();
        EXPECT_NE(popover, nullptr);
        if (popover) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
        }
        return popover;
    }
    // Destroys closed popovers now. A plain pointer from Open dangles after this, so a test that
    // looks at the popover later holds it in a QPointer.
    void Gone() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    std::string PrefsFile() const { return ReadBytes(folder_.Path() / Preferences::kFileName); }

    testsupport::TempFolder folder_;
    std::string previousConfig_;
    std::unique_ptr<Preferences> prefs;
    OBSSocket link;
    FakeKeychain keychain;
    std::vector<std::string> boxes;
    std::function<void()> whileBoxOpen;
    popovertest::Strip strip;
};

TEST_F(OBSConnect, OpensWithTheStoredAddressAndPortWithOrWithoutTheDarkLook) {
    struct Case {
        const char* name;
        std::string address;
        std::int64_t port;
        bool dark;
        const char* portText;
    };
    const Case cases[] = {
        {"defaults, no dark look", "127.0.0.1", 4455, false, "4455"},
        {"stored values, dark look", "10.0.0.5", 4460, true, "4460"},
        {"an empty address replaces the design text", "", 1, false, "1"},
    };
    // Registered below as a bare pointer, so it has to outlive the popovers that use it. The last
    // case registers null again before this object goes.
    auto dark = platform::Appearance::Dark();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs->OBSIP = c.address;
        prefs->OBSPort = c.port;
        platform::RegisteredDarkMode.Set(c.dark ? dark.get() : nullptr);
        auto* popover = Open();
        EXPECT_EQ(popover->OBSIP->text().toStdString(), c.address);
        EXPECT_EQ(popover->OBSPort->text().toStdString(), c.portText);
        EXPECT_EQ(popover->Status->Text(), QString());
        EXPECT_EQ(popover->btnConnect->palette().color(QPalette::Button),
                  c.dark ? dark->Palette().color(QPalette::Button)
                         : QApplication::palette().color(QPalette::Button));
        // The colours of the design stay in either look.
        EXPECT_EQ(popover->Label1->palette().color(QPalette::WindowText), QColor(0xCCCCCC));
        EXPECT_EQ(popover->Status->palette().color(QPalette::WindowText), QColor(0xCCCCCC));
        EXPECT_EQ(popover->OBSPassword->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(popover->OBSPort->palette().color(QPalette::Text), QColor(Qt::black));
        QImage image(popover->size(), QImage::Format_ARGB32);
        popover->render(&image);
        // x = 154 is the middle of the 308 pixel width. y = 1 lies on the border's top line and y
        // = 10 inside it, above the first controls at y = 21. The mask drops the alpha byte, so
        // only the colour is compared.
        EXPECT_EQ(image.pixel(154, 1) & 0xFFFFFF, 0x986C0Au);
        EXPECT_EQ(image.pixel(154, 10) & 0xFFFFFF, 0x131313u);
        EXPECT_EQ(popover->OBSPassword->echoMode(), QLineEdit::Password);
        userinput::Click(popover->btnCancel);
        Gone();
    }
}

TEST_F(OBSConnect, OpeningShowsWhyTheLastConnectionFailed) {
    ASSERT_NO_FATAL_FAILURE(FailToConnect());

    auto* popover = Open();
    EXPECT_EQ(popover->Status->Text().toStdString(), link.FailureReason());
    EXPECT_EQ(popover->Status->textFormat(), Qt::PlainText);
}

TEST_F(OBSConnect, TheKeychainFillsThePasswordUnlessTheUserTypedFirst) {
    struct Case {
        const char* name;
        Keychain::Result result;
        const char* stored;
        const char* typed;  // before the answer; null: nothing typed
        const char* field;
        bool noKeychainSaid;
    };
    // In the last case the keychain does hold "s3cret", but "mine" was typed before the answer
    // came and must stay. An entry that is not found is normal and says nothing; only an
    // unavailable keychain adds the note.
    const Case cases[] = {
        {"found", Keychain::Result::Ok, "s3cret", nullptr, "s3cret", false},
        {"not found", Keychain::Result::NotFound, "", nullptr, "", false},
        {"no keychain", Keychain::Result::Unavailable, "", nullptr, "", true},
        {"late answer after typing", Keychain::Result::Ok, "s3cret", "mine", "mine", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keychain.calls.clear();
        auto* popover = Open();
        ASSERT_EQ(keychain.calls.size(), 1u);
        EXPECT_EQ(keychain.calls[0].what, "read");
        EXPECT_EQ(keychain.calls[0].key, "OBSPassword");
        if (c.typed) TypeInto(popover->OBSPassword, QString::fromUtf8(c.typed));
        // Answered after the typing, which is the order that the late case is about.
        keychain.AnswerRead(c.result, c.stored);
        EXPECT_EQ(popover->OBSPassword->text().toStdString(), c.field);
        EXPECT_EQ(popover->Status->Text().contains("No keychain available"), c.noKeychainSaid);
        userinput::Click(popover->btnCancel);
        Gone();
    }
    // An answer for a popover that has gone is dropped.
    userinput::Click(Open()->btnCancel);
    Gone();
    // The fake still holds the callback of the destroyed popover. Nothing is compared: the check
    // is that running it does no harm.
    keychain.AnswerRead(Keychain::Result::Ok, "late");
}

// A null refusal marks an accepted case and makes linkAddress and linkPort count; otherwise these
// two are unused.
struct ConnectCase {
    const char* name;
    const char* address;
    const char* port;
    // Accepted: the link's address and port, and what is stored.
    const char* linkAddress;
    int linkPort;
    // Refused: the status line and the field selected.
    const char* refusal;
};
// Ports 1 to 65535 are valid, so 0 and 65536 lie just outside. The whole trimmed text must be the
// number: "4455abc" and "4455.9" are refused and not cut to 4455. Trimming also turns the blank
// address into an empty one.
const ConnectCase kConnectCases[] = {
    {"plain", "127.0.0.1", "4455", "127.0.0.1", 4455, nullptr},
    {"blanks trimmed", " 127.0.0.1 ", " 4455 ", "127.0.0.1", 4455, nullptr},
    {"highest port", "localhost", "65535", "localhost", 65535, nullptr},
    {"empty port", "127.0.0.1", "", nullptr, 0, winOBSConnect::kBadPortText},
    {"port 0", "127.0.0.1", "0", nullptr, 0, winOBSConnect::kBadPortText},
    {"port 65536", "127.0.0.1", "65536", nullptr, 0, winOBSConnect::kBadPortText},
    {"letters after the port", "127.0.0.1", "4455abc", nullptr, 0, winOBSConnect::kBadPortText},
    {"fraction", "127.0.0.1", "4455.9", nullptr, 0, winOBSConnect::kBadPortText},
    {"negative", "127.0.0.1", "-1", nullptr, 0, winOBSConnect::kBadPortText},
    {"empty address", "", "4455", nullptr, 0, winOBSConnect::kNoAddressText},
    {"blank address", "   ", "4455", nullptr, 0, winOBSConnect::kNoAddressText},
};

TEST_F(OBSConnect, ConnectStartsTheLinkAndStoresOnlyWhatMakesSense) {
    // The starting values differ from those of every case, so a refused entry that was stored all
    // the same would show.
    prefs->OBSIP = "10.9.8.7";
    prefs->OBSPort = 4444;
    prefs->Save();
    for (const auto& c : kConnectCases) {
        SCOPED_TRACE(c.name);
        keychain.calls.clear();
        ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        // Taken once the earlier saves have reached the disk; a late one would look like a change
        // made by this case.
        const std::string fileBefore = PrefsFile();
        QPointer<winOBSConnect> popover = Open();
        // Answers this opening's read, so that the queue is empty again for the next case and the
        // typed password is the one in play.
        keychain.AnswerRead(Keychain::Result::NotFound);
        TypeInto(popover->OBSIP, QString::fromUtf8(c.address));
        TypeInto(popover->OBSPort, QString::fromUtf8(c.port));
        TypeInto(popover->OBSPassword, QStringLiteral("pa55word"));
        userinput::Click(popover->btnConnect);

        if (c.refusal) {
            EXPECT_FALSE(popover->IsClosed());
            EXPECT_EQ(popover->Status->Text(), QString::fromUtf8(c.refusal));
            // Compares addresses and not text, which works because the table holds these very
            // constants. A bad port selects the port field, a missing address the address field.
            QLineEdit* field =
                c.refusal == winOBSConnect::kBadPortText ? popover->OBSPort : popover->OBSIP;
            // The wrong entry is selected so that typing replaces it. For the empty entries both
            // sides are empty strings; for the blank address the three blanks must be selected.
            EXPECT_EQ(field->selectedText(), field->text());
            EXPECT_FALSE(link.IsConnected());
            EXPECT_EQ(link.State(), ModWebSocket::WebSocket::States::Disconnected);
            EXPECT_EQ(prefs->OBSIP, "10.9.8.7");
            EXPECT_EQ(prefs->OBSPort, 4444);
            EXPECT_EQ(PrefsFile(), fileBefore);
            EXPECT_EQ(keychain.calls.size(), 1u);  // the opening's read only
            userinput::Click(popover->btnCancel);
        } else {
            // Handling the click may already have destroyed the popover, so a null QPointer counts
            // as closed.
            EXPECT_TRUE(!popover || popover->IsClosed());
            EXPECT_EQ(link.Address(), c.linkAddress);
            EXPECT_EQ(link.Port(), c.linkPort);
            EXPECT_EQ(prefs->OBSIP, c.linkAddress);
            EXPECT_EQ(prefs->OBSPort, c.linkPort);
            // In the file at once, as a new reader finds it, and the password never.
            ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
            // A second object reads the file by itself, which shows that the values were saved and
            // not just changed in memory.
            Preferences stored;
            EXPECT_EQ(stored.OBSIP, c.linkAddress);
            EXPECT_EQ(stored.OBSPort, c.linkPort);
            EXPECT_EQ(PrefsFile().find("pa55word"), std::string::npos);
            // The opening's read and then one write. The password goes to the keychain alone.
            ASSERT_EQ(keychain.calls.size(), 2u);
            EXPECT_EQ(keychain.calls[1].what, "write");
            EXPECT_EQ(keychain.calls[1].key, "OBSPassword");
            EXPECT_EQ(keychain.calls[1].password, "pa55word");
            keychain.AnswerChange(Keychain::Result::Ok);
            // Ends the link and restores the starting values, because the refused cases that
            // follow compare against them.
            link.Close();
            prefs->OBSIP = "10.9.8.7";
            prefs->OBSPort = 4444;
            prefs->Save();
        }
        EXPECT_TRUE(boxes.empty());
        Gone();
    }
}

TEST_F(OBSConnect, AnEmptyPasswordDeletesTheKeychainEntry) {
    auto* popover = Open();
    // The old password fills the field first, so the empty text below is the user clearing it and
    // not a field nobody touched.
    keychain.AnswerRead(Keychain::Result::Ok, "old");
    TypeInto(popover->OBSPassword, QString());
    userinput::Click(popover->btnConnect);
    ASSERT_EQ(keychain.calls.size(), 2u);
    EXPECT_EQ(keychain.calls[1].what, "delete");
    EXPECT_EQ(keychain.calls[1].key, "OBSPassword");
}

TEST_F(OBSConnect, ConnectOnALiveLinkDropsItAndConnectsAgain) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    prefs->OBSPort = server.serverPort();
    std::vector<QTcpSocket*> peers;
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&] { peers.push_back(server.nextPendingConnection()); });

    // The server accepts the TCP connection but never answers the WebSocket handshake, so
    // IsConnected is already true before OBS would have spoken.
    userinput::Click(Open()->btnConnect);
    ASSERT_TRUE(WaitFor([&] { return peers.size() == 1 && link.IsConnected(); }));
    Gone();
    // Unchanged values: the old connection ends at once and a new one is made.
    userinput::Click(Open()->btnConnect);
    // Both halves matter: a second peer shows the new connection, and the first peer's state shows
    // that the old one was not left open beside it.
    ASSERT_TRUE(WaitFor(
        [&] { return peers.size() == 2 && peers[0]->state() != QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(link.IsConnected());
}

TEST_F(OBSConnect, CancelEscapeAndDeactivationStoreNothingAndLeaveTheLinkUp) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    // Counts each accepted connection. The total must still be 1 at the end, because a link that
    // dropped and quickly came back would also report itself connected.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        server.nextPendingConnection();
        ++connections;
    });
    link.Connect("ws://127.0.0.1:" + std::to_string(server.serverPort()));
    ASSERT_TRUE(WaitFor([&] { return link.IsConnected(); }));
    // Makes sure there is a saved file to compare with before any popover opens.
    prefs->Save();
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
    const std::string fileBefore = PrefsFile();

    const auto ways = {
        +[](winOBSConnect* p) { userinput::Click(p->btnCancel); },
        +[](winOBSConnect* p) { userinput::Key(p, Qt::Key_Escape); },
        +[](winOBSConnect* p) { Deactivate(p); },
    };
    int way = 0;
    for (auto leave : ways) {
        SCOPED_TRACE(way++);
        keychain.calls.clear();
        QPointer<winOBSConnect> popover = Open();
        // All three fields are changed, so any value that leaks out on closing shows up in the
        // preferences, the file or the keychain calls.
        TypeInto(popover->OBSIP, QStringLiteral("10.1.1.1"));
        TypeInto(popover->OBSPort, QStringLiteral("4999"));
        TypeInto(popover->OBSPassword, QStringLiteral("typed"));
        leave(popover);
        // A click's own event processing may already have deleted it.
        EXPECT_TRUE(!popover || popover->IsClosed());
        Gone();
        EXPECT_EQ(prefs->OBSIP, "127.0.0.1");
        EXPECT_EQ(prefs->OBSPort, 4455);
        EXPECT_EQ(PrefsFile(), fileBefore);
        EXPECT_EQ(keychain.calls.size(), 1u);
        EXPECT_TRUE(link.IsConnected());
    }
    EXPECT_EQ(connections, 1);
}

TEST_F(OBSConnect, ReturnConnects) {
    auto* popover = Open();
    TypeInto(popover->OBSIP, QStringLiteral("127.0.0.2"));
    userinput::Key(popover, Qt::Key_Return);
    EXPECT_TRUE(popover->IsClosed());
    EXPECT_EQ(prefs->OBSIP, "127.0.0.2");
    EXPECT_EQ(link.Address(), "127.0.0.2");
}

// The box opens in the middle of Connect and takes the activation, which on its own would close
// the popover. That must neither close it early nor close it twice, and what the user entered is
// stored although the link refuses it.
TEST_F(OBSConnect, AMessageBoxThatTakesActivationLeavesOneCloseAndTheValuesStored) {
    // The click's own event processing deletes the closed popover.
    QPointer<winOBSConnect> popover = Open();
    int closings = 0;
    popover->Closing.Set([&] { ++closings; });
    // The link cannot place this address: its refusal goes to a box, which takes activation.
    whileBoxOpen = [&popover] {
        ASSERT_FALSE(popover.isNull());
        Deactivate(popover);
        // Connect is still running at this point. The deactivation is ignored and the popover
        // closes when Connect is done.
        EXPECT_FALSE(popover->IsClosed());
    };
    TypeInto(popover->OBSIP, QStringLiteral("no such host"));
    TypeInto(popover->OBSPort, QStringLiteral("4456"));
    TypeInto(popover->OBSPassword, QStringLiteral("pw"));
    userinput::Click(popover->btnConnect);

    ASSERT_EQ(boxes.size(), 1u);
    // The box quotes a problem with the connection and must not reveal the password.
    EXPECT_EQ(boxes[0].find("pw"), std::string::npos);
    EXPECT_TRUE(!popover || popover->IsClosed());
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(prefs->OBSIP, "no such host");
    EXPECT_EQ(prefs->OBSPort, 4456);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
    // Read by a new object from the file, after the drain.
    EXPECT_EQ(Preferences().OBSPort, 4456);
    ASSERT_EQ(keychain.calls.size(), 2u);
    EXPECT_EQ(keychain.calls[1].password, "pw");
    // A deactivation that still reaches the closed popover closes nothing more.
    if (popover) Deactivate(popover);
    EXPECT_EQ(closings, 1);
    Gone();
    EXPECT_TRUE(popover.isNull());
}

TEST_F(OBSConnect, WithoutAKeychainThePasswordIsKeptUntilQuitting) {
    auto* popover = Open();
    keychain.AnswerRead(Keychain::Result::Unavailable);
    EXPECT_EQ(popover->Status->Text(), QString::fromUtf8(winOBSConnect::kNoKeychainText));
    TypeInto(popover->OBSPassword, QStringLiteral("kept"));
    userinput::Click(popover->btnConnect);
    // The write fails too, and this is what makes the popover keep the password in memory.
    keychain.AnswerChange(Keychain::Result::Unavailable);
    link.Close();
    Gone();

    auto* again = Open();
    // Checked before the keychain answers: the kept password is there from the opening on. The
    // answer below, again without a keychain, must not clear it.
    EXPECT_EQ(again->OBSPassword->text(), QStringLiteral("kept"));
    keychain.AnswerRead(Keychain::Result::Unavailable);
    EXPECT_EQ(again->OBSPassword->text(), QStringLiteral("kept"));
    EXPECT_TRUE(again->Status->Text().contains("kept until Zevrin quits"));
    EXPECT_EQ(PrefsFile().find("kept"), std::string::npos);
}

TEST_F(OBSConnect, GrowingTheWindowMovesTheButtonsAndStretchesTheBorder) {
    auto* popover = Open();
    EXPECT_EQ(popover->size(), QSize(308, 196));
    platform::Anchors::SetSize(popover, 308 + 40, 196 + 30);
    struct Case {
        const char* name;
        QWidget* control;
        QRect expected;
    };
    // The window is now 348 by 226, so the border is 346 by 224. Connect ends at 247 + 80 = 327
    // and 185 + 20 = 205, 21 pixels from both edges, and Cancel keeps its distance of 12. The text
    // fields and the status line stay as they were: 115 + 172 and 21 + 266 both end at 287.
    const Case cases[] = {
        {"WindowBorder", popover->WindowBorder, QRect(1, 1, 346, 224)},
        {"Label1", popover->Label1, QRect(21, 21, 75, 20)},
        {"btnConnect", popover->btnConnect, QRect(247, 185, 80, 20)},
        {"btnCancel", popover->btnCancel, QRect(155, 185, 80, 20)},
        {"OBSIP", popover->OBSIP, QRect(115, 21, 172, 22)},
        {"Label2", popover->Label2, QRect(21, 53, 82, 20)},
        {"OBSPort", popover->OBSPort, QRect(115, 53, 172, 22)},
        {"Label3", popover->Label3, QRect(21, 85, 82, 20)},
        {"OBSPassword", popover->OBSPassword, QRect(115, 85, 172, 22)},
        {"Status", popover->Status, QRect(21, 115, 266, 34)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InWindow(c.control), c.expected);
    }
}

// The desktop's own keychain where it cannot be reached: its own CTest entry runs this with
// neither a session bus nor a display.
class NoKeychainOBSConnect : public OBSConnect {
protected:
    void SetUp() override {
        OBSConnect::SetUp();
        // Taken away after the base class has set it, so everything but the keychain is as in the
        // other tests.
        Keychain::SetFake(nullptr);
    }
};

TEST_F(NoKeychainOBSConnect, ThePasswordIsKeptUntilQuittingAndFillsTheNextOpening) {
    const QString note = QString::fromUtf8(winOBSConnect::kNoKeychainText);
    auto* popover = Open();
    // The link's own failure may come first on the status line.
    ASSERT_TRUE(WaitFor([&] { return popover->Status->Text().contains(note); }));
    TypeInto(popover->OBSPassword, QStringLiteral("kept"));
    userinput::Click(popover->btnConnect);
    link.Close();
    Gone();

    // The write's refusal arrives later; the next opening then finds the password in memory.
    ASSERT_TRUE(WaitFor([&] {
        // The kept password is looked for through a new opening each time, so every try opens a
        // popover, notes its field and cancels.
        auto* again = Open();
        if (!again) return false;
        // Read before the click, which may destroy the popover.
        const bool filled = again->OBSPassword->text() == QStringLiteral("kept");
        userinput::Click(again->btnCancel);
        return filled;
    }));
    auto* again = Open();
    // The real keychain answers in its own time, so the note is waited for and not expected right
    // after opening.
    EXPECT_TRUE(WaitFor([&] { return again->Status->Text().contains(note); }));
    EXPECT_EQ(PrefsFile().find("kept"), std::string::npos);
}

}  // namespace

namespace {

// Every reason the link gives, as long as it gets, followed by the keychain note.
const char* const kFailureReasons[] = {
    "OBS could not be reached (Could not connect to the server: the connection was refused or "
    "lost).",
    "OBS could not be reached (Could not connect to the server: the host name could not be "
    "resolved).",
    "OBS could not be reached (Could not connect to the server: socket error 2147483647).",
    "OBS could not be reached (no answer).",
    "OBS refused the connection (Could not negotiate connection: The Sec-WebSocket-Accept header "
    "contained an incorrect value).",
    "OBS refused the connection (Could not negotiate connection: The data returned by the server "
    "did not make sense).",
    "OBS refused the connection (Could not negotiate connection: Could not handle the response "
    "code 503 returned by the server).",
    "OBS refused the connection (Could not negotiate connection: Missing header keys Upgrade "
    "and/or Connection).",
    "OBS refused the connection (Could not negotiate connection: The server accepted protocol "
    "obswebsocket.msgpack but that was not requested).",
    "OBS refused the connection (Could not negotiate connection: The answer of the server was too "
    "long).",
    "OBS refused the connection (Could not negotiate connection: The server did not answer in "
    "time).",
    "OBS refused the password (4009: Authentication failed.).",
    "OBS refused the connection (4010: Your `rpcVersion` is not supported by this version of the "
    "server, which speaks versions one to one only.).",
    // A close reason is cut to 123 bytes.
    "OBS closed the connection (1011: The server met an unexpected condition while it handled "
    "the request and closed the connection to keep itself well.).",
    "The connection to OBS failed (The connection failed: socket error 2147483647).",
    "The connection to OBS failed (Frame type must match message type).",
    "The connection to OBS was lost.",
    "OBS did not identify the connection in time.",
    "OBS stopped answering.",
    "OBS asks for a password.",
    "OBS stopped reading what Zevrin sends: too much waited to be sent for 15 s.",
};

// The status line holds its whole text and lies above the buttons, inside the border.
void ExpectReadableInFull(winOBSConnect* popover) {
    const QRect status = InWindow(popover->Status);
    // heightForWidth gives the height that the wrapped text needs at the label's present width;
    // more than the label has would cut off lines.
    EXPECT_LE(popover->Status->heightForWidth(status.width()), status.height());
    // bottom() is the last row inside the rectangle, so less than top() means that not one row is
    // shared.
    EXPECT_LT(status.bottom(), InWindow(popover->btnConnect).top());
    EXPECT_LT(status.bottom(), InWindow(popover->btnCancel).top());
    EXPECT_TRUE(InWindow(popover->WindowBorder).contains(status));
    EXPECT_TRUE(InWindow(popover->WindowBorder).contains(InWindow(popover->btnConnect)));
}

}  // namespace

TEST_F(OBSConnect, EveryFailureReasonWithTheKeychainNoteIsReadableInFull) {
    // One popover serves all the texts, so the size is fitted again from whatever the previous
    // text left.
    auto* popover = Open();
    const QString note = QString::fromUtf8(winOBSConnect::kNoKeychainText);
    for (const char* reason : kFailureReasons) {
        SCOPED_TRACE(reason);
        // Each reason alone and then with the note on a line of its own, the tallest form it can
        // take.
        for (const QString& text :
             {QString::fromUtf8(reason), reason + QStringLiteral("\n") + note}) {
            popover->Status->SetText(text);
            // 34 and 196 are the design heights of the status line and the popover. They are
            // passed each time, so growth for one text does not add to the growth for the last.
            platform::FitStatusLine(*popover, popover->Status, 34, 196);
            ExpectReadableInFull(popover);
        }
    }
    // A short text gives the popover its design size back.
    popover->Status->SetText(note);
    platform::FitStatusLine(*popover, popover->Status, 34, 196);
    // Follows the longest texts on the same popover, so it shows that fitting also shrinks.
    EXPECT_EQ(popover->size(), QSize(308, 196));
    EXPECT_EQ(InWindow(popover->Status), QRect(21, 115, 266, 34));
}

TEST_F(OBSConnect, ARefusedConnectionAndNoKeychainAreReadOnReopening) {
    // FailToConnect uses ASSERT, which returns only from that helper. This wrapper stops the test
    // as well, since without a failure there would be no reason to show.
    ASSERT_NO_FATAL_FAILURE(FailToConnect());

    auto* popover = Open();
    // The reason is already on the status line when this answer arrives. The note must be added
    // below it and not replace it.
    keychain.AnswerRead(Keychain::Result::Unavailable);
    EXPECT_EQ(popover->Status->Text().toStdString(),
              link.FailureReason() + "\n" + winOBSConnect::kNoKeychainText);
    ExpectReadableInFull(popover);
    // Two messages need more than the 34 pixels of the design, so the popover has to be taller
    // than 196. This shows that it fits itself, without the direct FitStatusLine call used above.
    EXPECT_GT(popover->height(), 196);
}
