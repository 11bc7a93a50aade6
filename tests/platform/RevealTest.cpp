// Revealing a file in the desktop's file manager, against a bus daemon of the test's own. CTest
// runs each suite in a process of its own: the D-Bus library reads the session bus address only
// once per run, so every suite needs a fresh start.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Reveal.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::WaitFor;

namespace {

constexpr int kStartTimeoutMs = 10000;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

fs::path MakeFile(const fs::path& path) {
    std::ofstream(path) << "movie";
    return path;
}

// Catches what QDesktopServices::openUrl would hand to the desktop for a file URL.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    std::vector<QUrl> urls;

public Q_SLOTS:
    void Open(const QUrl& url) { urls.push_back(url); }
};

// A bus daemon at a socket path of its own, named as the session bus from construction on. Its
// configuration lists no service files, so a call to a name nobody owns fails at once instead of
// starting some program.
class PrivateBus {
public:
    PrivateBus() {
        std::ofstream(config_) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_.string()).c_str(), 1);
    }
    ~PrivateBus() {
        daemon_.terminate();
        daemon_.waitForFinished();
    }

    // True once the daemon listens: it prints its address then.
    bool Start() {
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                       "--config-file=" + Q(config_), "--address=unix:path=" + Q(socket_)});
        WaitFor([&] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; },
                kStartTimeoutMs);
        return daemon_.canReadLine();
    }

private:
    TempFolder folder_;
    fs::path config_ = folder_.Path() / "bus.conf";
    fs::path socket_ = folder_.Path() / "bus";
    QProcess daemon_;
};

// The stand-in file manager on the session bus.
class FakeFileManager {
public:
    ~FakeFileManager() {
        process_.kill();
        process_.waitForFinished();
    }

    // True once it owns the file manager's name.
    bool Start() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(ZEVRIN_FAKE_FILE_MANAGER), {});
        const auto line = NextLine();
        return line && *line == "ready";
    }

    // The URIs of the next ShowItems call, in order; none when no call comes.
    std::optional<std::vector<std::string>> NextCall() {
        std::vector<std::string> uris;
        while (auto line = NextLine()) {
            if (line->empty()) return uris;
            uris.push_back(*line);
        }
        return std::nullopt;
    }

private:
    std::optional<std::string> NextLine() {
        WaitFor([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                kStartTimeoutMs);
        if (!process_.canReadLine()) return std::nullopt;
        std::string line = process_.readLine().toStdString();
        line.pop_back();
        return line;
    }

    QProcess process_;
};

class RevealOnBus : public testing::Test {
protected:
    static void SetUpTestSuite() {
        bus_ = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus_->Start());
    }
    static void TearDownTestSuite() { bus_.reset(); }

    static std::unique_ptr<PrivateBus> bus_;
    TempFolder folder_;
    OpenedUrls opened_;
};
std::unique_ptr<PrivateBus> RevealOnBus::bus_;

TEST_F(RevealOnBus, ShowsTheFileSelectedByItsUriAndOpensNoFolder) {
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.Start());
    // A shell would have split, unquoted or run parts of this name.
    const fs::path file = MakeFile(folder_.Path() / "Take 1 \"B\xC3\xBChne\" $(id) 'x'; y.mov");

    EXPECT_FALSE(platform::RevealInFileManager({}));
    EXPECT_TRUE(platform::RevealInFileManager(file));

    // The empty path made no call, so this one is the file's.
    const auto uris = fileManager.NextCall();
    ASSERT_TRUE(uris);
    ASSERT_EQ(uris->size(), 1u);
    const std::string& uri = uris->front();
    EXPECT_TRUE(std::all_of(uri.begin(), uri.end(), [](unsigned char c) {
        return c > ' ' && c < 0x80 && c != '"';
    })) << uri;
    const QUrl received(QString::fromStdString(uri), QUrl::StrictMode);
    EXPECT_TRUE(received.isValid()) << uri;
    EXPECT_EQ(received.scheme(), "file");
    EXPECT_EQ(received.toLocalFile().toStdString(), file.string());
    EXPECT_TRUE(opened_.urls.empty());
}

TEST_F(RevealOnBus, OpensTheFolderWhenNoFileManagerOwnsTheName) {
    const fs::path file = MakeFile(folder_.Path() / "Take 1.mov");

    EXPECT_TRUE(platform::RevealInFileManager(file));

    ASSERT_EQ(opened_.urls.size(), 1u);
    EXPECT_EQ(opened_.urls[0], QUrl::fromLocalFile(Q(folder_.Path())));
}

// A failed connection is not kept: a bus that comes up later serves the next reveal.
TEST(RevealOnALateBus, ShowsTheFileOnceTheBusIsUp) {
    PrivateBus bus;
    TempFolder folder;
    OpenedUrls opened;
    const fs::path file = MakeFile(folder.Path() / "Take 1.mov");

    EXPECT_TRUE(platform::RevealInFileManager(file));
    EXPECT_EQ(opened.urls.size(), 1u);

    ASSERT_TRUE(bus.Start());
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.Start());
    EXPECT_TRUE(platform::RevealInFileManager(file));
    const auto uris = fileManager.NextCall();
    ASSERT_TRUE(uris);
    EXPECT_EQ(*uris,
              std::vector<std::string>{"file://" + folder.Path().string() + "/Take%201.mov"});
    EXPECT_EQ(opened.urls.size(), 1u);
}

TEST(RevealWithoutBus, OpensTheFileFolder) {
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    TempFolder folder;
    const fs::path file = MakeFile(folder.Path() / "Take 1.mov");
    struct Case {
        const char* name;
        fs::path file;
        fs::path folder;
    };
    const Case cases[] = {
        {"in a folder", file, folder.Path()},
        {"at the root", "/Take 1.mov", "/"},
        {"relative", "Take 1.mov", fs::current_path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedUrls opened;
        EXPECT_TRUE(platform::RevealInFileManager(c.file));
        ASSERT_EQ(opened.urls.size(), 1u);
        EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(Q(c.folder)));
    }

    OpenedUrls opened;
    EXPECT_FALSE(platform::RevealInFileManager({}));
    EXPECT_TRUE(opened.urls.empty());
}

TEST(RevealFake, AnswersInPlaceOfTheRevealUntilCleared) {
    TempFolder folder;
    const fs::path file = MakeFile(folder.Path() / "Take 1.mov");
    OpenedUrls opened;
    std::vector<fs::path> asked;
    platform::SetRevealFake([&](const fs::path& f) {
        asked.push_back(f);
        return false;
    });

    EXPECT_FALSE(platform::RevealInFileManager(file));
    EXPECT_FALSE(platform::RevealInFileManager({}));
    EXPECT_EQ(asked, (std::vector<fs::path>{file, {}}));
    EXPECT_TRUE(opened.urls.empty());

    platform::SetRevealFake({});
    EXPECT_TRUE(platform::RevealInFileManager(file));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(opened.urls.size(), 1u);
}

}  // namespace

#include "RevealTest.moc"
