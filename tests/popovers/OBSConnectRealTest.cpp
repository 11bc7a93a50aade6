// The OBS connection popover against a real OBS 29 that asks for a password, started once for
// this suite by tests/obs/real_obs.py on its own Xvfb, opened from its strip and filled by clicks
// and typing. Its own CTest entry runs it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "obs/AppOBS.h"
#include "platform/Keychain.h"
#include "popovers/winOBSConnect.h"
#include "prefs/Preferences.h"
#include "tests/common/EmptyKeychain.h"
#include "tests/common/UserInput.h"
#include "tests/obs/OBSLinkFixture.h"
#include "tests/popovers/PopoverFixture.h"

using obstest::LinkWorld;
using obstest::WaitFor;

namespace {

// The OBS process and what it reported are static and shared by the suite, since starting it may
// take minutes. Preferences, link, keychain and strip are members and so are new for each test.
class RealOBSConnect : public testing::Test {
protected:
    static void SetUpTestSuite() {
        helper_ = new QProcess;
        testsupport::StartPythonPeer(*helper_, "tests/obs/real_obs.py", output_);
        // Waits up to five minutes for a whole line. Parsing at the first bytes could cut the
        // password or folder short.
        WaitFor([] { return output_.find('\n') != std::string::npos; }, 300000);
        char password[128] = {};
        char folder[512] = {};
        // The widths 127 and 511 leave room for the ending null in the arrays of 128 and 512. The
        // password ends at the first blank, while the folder runs to the end of the line and may
        // contain blanks. Only three converted values count as a start.
        if (std::sscanf(output_.c_str(), "READY %d %127s %511[^\n]", &port_, password, folder) ==
            3) {
            password_ = password;
        } else {
            // sscanf may have stored a port before it stopped at a later value. Zero is the mark
            // that SetUp tests for.
            port_ = 0;
        }
    }

    static void TearDownTestSuite() {
        helper_->write("quit\n");
        helper_->closeWriteChannel();
        // Asks first and waits a minute, so that the helper can end by itself; kill is the last
        // resort.
        if (!helper_->waitForFinished(60000)) helper_->kill();
        delete helper_;
        helper_ = nullptr;
    }

    void SetUp() override {
        ASSERT_GT(port_, 0) << "OBS did not start: " << output_;
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
        setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
        // Made after XDG_CONFIG_HOME points to the temporary folder, or it would work on the
        // user's own preferences.
        prefs_ = std::make_unique<Preferences>();
        RegisteredPrefs.Set(prefs_.get());
        RegisteredOBS.Set(&world_.link);
        platform::Keychain::SetFake(&keychain_);
    }

    void TearDown() override {
        world_.link.Close();
        // Closed popovers are destroyed while the preferences and the fake keychain are still
        // registered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::Keychain::SetFake(nullptr);
        RegisteredOBS.Clear();
        RegisteredPrefs.Clear();
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    }

    // A click on the OBS strip.
    winOBSConnect* Open() {
        // The first call sets up and shows the strip; later calls in the same test only click it.
        if (!strip_.Pressed) {
            strip_.Pressed = [](QWidget* self) {
                winOBSConnect::Instance()->ShowAnchored(self, platform::Popover::Edge::Above);
            };
            strip_.resize(200, 20);
            strip_.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&strip_));
        }
        userinput::Click(&strip_);
        auto* popover = platform::Popover::OpenInstance<winOBSConnect>();
        EXPECT_NE(popover, nullptr);
        if (popover) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
        }
        return popover;
    }

    // Types only the port and the password, so the address is the one the popover opens with. A
    // failed ASSERT in here ends this helper, not the calling test.
    void ConnectWith(const std::string& password) {
        auto* popover = Open();
        ASSERT_NE(popover, nullptr);
        popovertest::TypeInto(popover->OBSPort, QString::number(port_));
        popovertest::TypeInto(popover->OBSPassword, QString::fromStdString(password));
        userinput::Click(popover->btnConnect);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QProcess* helper_;
    static std::string output_;
    static int port_;
    static std::string password_;

    testsupport::TempFolder folder_;
    std::string previousConfig_;
    std::unique_ptr<Preferences> prefs_;
    testsupport::EmptyKeychain keychain_;
    LinkWorld world_;
    popovertest::Strip strip_;
};

QProcess* RealOBSConnect::helper_ = nullptr;
std::string RealOBSConnect::output_;
int RealOBSConnect::port_ = 0;
std::string RealOBSConnect::password_;

TEST_F(RealOBSConnect, TheRightPasswordConnectsAndAWrongOneIsExplainedOnReopening) {
    ConnectWith(password_);
    EXPECT_TRUE(WaitFor([&] { return world_.Now().strip == "OBS Connected"; }, 30000))
        << world_.Now();
    // The strip turns on the WebSocket's opening; OBS takes the password a moment later.
    EXPECT_TRUE(WaitFor([&] { return world_.link.IsIdentified(); }, 30000));

    // The link is still identified from the first half, so this attempt also has to replace a
    // working connection.
    ConnectWith("not the password");
    EXPECT_TRUE(WaitFor([&] { return world_.Now().strip == "OBS Auth Failed"; }, 30000))
        << world_.Now();

    auto* popover = Open();
    ASSERT_NE(popover, nullptr);
    // The reopened popover must show the link's own reason word for word. The prefix check then
    // makes sure that the reason is the password and not, say, a lost connection.
    EXPECT_EQ(popover->Status->Text().toStdString(), world_.link.FailureReason());
    EXPECT_TRUE(popover->Status->Text().startsWith("OBS refused the password"))
        << popover->Status->Text().toStdString();
    userinput::Click(popover->btnCancel);
}

}  // namespace
