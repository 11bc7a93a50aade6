// The crash-report client: DSN, envelopes, limits, the offline store and the real HTTP exchange
// with a stand-in service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "CrashReportServer.h"
#include "app/CrashReportDsn.h"
#include "app/CrashReportEnvelope.h"
#include "app/CrashReportLimiter.h"
#include "app/CrashReportSender.h"
#include "app/CrashReportStore.h"
#include "app/CrashReporter.h"
#include "app/UnhandledExceptionReport.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Random.h"
#include "tests/common/Mounts.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using platform::Json;

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kStart = 1'797'000'000LL * kSecond;

// Replaces the clock for one test and restores it.
struct FixedClock {
    std::int64_t now = kStart;
    FixedClock() {
        platform::Clock::SetNowSource([this] { return now; });
    }
    ~FixedClock() { platform::Clock::SetNowSource({}); }
};

struct Envelope {
    Json header;
    std::vector<std::pair<Json, std::string>> items;
};

Envelope Split(const std::string& bytes) {
    Envelope envelope;
    auto lineEnd = bytes.find('\n');
    envelope.header = Json::parse(bytes.substr(0, lineEnd));
    std::size_t at = lineEnd + 1;
    while (at < bytes.size()) {
        auto itemEnd = bytes.find('\n', at);
        Json item = Json::parse(bytes.substr(at, itemEnd - at));
        std::size_t length = item["length"].get<std::size_t>();
        envelope.items.emplace_back(item, bytes.substr(itemEnd + 1, length));
        at = itemEnd + 1 + length + 1;
    }
    return envelope;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(CrashReportDsn, ParsesTheServiceForm) {
    struct Case {
        const char* text;
        bool valid;
        const char* url;
        const char* key;
    };
    const Case cases[] = {
        {"https://abc@o1.example.com/42", true, "https://o1.example.com/api/42/envelope/", "abc"},
        {"http://abc@127.0.0.1:9000/7", true, "http://127.0.0.1:9000/api/7/envelope/", "abc"},
        {"https://abc@host:8443/sub/path/99", true, "https://host:8443/sub/path/api/99/envelope/",
         "abc"},
        {"https://abc:secret@host/5", true, "https://host/api/5/envelope/", "abc"},
        {"https://host/42", false, "", ""},
        {"https://@host/42", false, "", ""},
        {"https://abc@host", false, "", ""},
        {"https://abc@host/", false, "", ""},
        {"https://abc@host/project", false, "", ""},
        {"ftp://abc@host/42", false, "", ""},
        {"https://abc@host:0/42", false, "", ""},
        {"https://abc@host:99999/42", false, "", ""},
        {"https://abc @host/42", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        auto dsn = CrashReportDsn::Parse(c.text, why);
        ASSERT_EQ(dsn.has_value(), c.valid) << why;
        if (!dsn) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(dsn->EnvelopeUrl(), c.url);
        EXPECT_EQ(dsn->Key, c.key);
    }
}

TEST(CrashReportDsn, SettingIsTheTrimmedFirstLineOfItsFile) {
    testsupport::TempFolder folder;
    fs::path file = folder.Path() / CrashReporter::kDsnFileName;
    EXPECT_FALSE(CrashReporter::ReadDsnSetting(folder.Path()));  // missing
    WriteFile(file, "");
    EXPECT_FALSE(CrashReporter::ReadDsnSetting(folder.Path()));
    WriteFile(file, "   \n");
    EXPECT_FALSE(CrashReporter::ReadDsnSetting(folder.Path()));
    WriteFile(file, "  https://k@h/1  \nsecond line\n");
    EXPECT_EQ(CrashReporter::ReadDsnSetting(folder.Path()), "https://k@h/1");
    WriteFile(file, "https://k@h/1" + std::string(5000, ' '));
    EXPECT_FALSE(CrashReporter::ReadDsnSetting(folder.Path()));  // over 4 KiB: not read

    // A DSN that does not parse leaves a client that does nothing.
    WriteFile(file, "not a dsn\n");
    auto reporter = CrashReporter::Obtain(folder.Path(), folder.Path() / "store");
    ASSERT_TRUE(reporter);
    EXPECT_FALSE(reporter->Enabled());
    reporter->CaptureException(std::make_exception_ptr(std::runtime_error("x")), "", "", "error");
    EXPECT_FALSE(fs::exists(folder.Path() / "store"));
}

TEST(CrashReportEnvelope, EventAndSessionEnvelopesAreExact) {
    CrashReportEvent event;
    event.EventId = "0123456789abcdef0123456789abcdef";
    event.TimestampUtcNs = 1'797'000'000'123'000'000LL;
    event.ExceptionType = "platform::OutOfBoundsException";
    event.ExceptionValue = "index 5";
    event.AppName = "Zevrin";
    event.AppVersion = "1.0.0";
    event.AppBuild = "139";
    event.Release = "zevrin@1.0.0+139";
    event.Environment = "production";
    event.OsName = "Debian GNU/Linux 12";
    event.OsKernel = "linux 6.1";
    event.User = CrashReportUser{"En", "en_US"};
    std::string payload =
        R"({"event_id":"0123456789abcdef0123456789abcdef","timestamp":"2026-12-11T14:40:00.123Z",)"
        R"("platform":"native","level":"error","exception":{"values":[{"type":)"
        R"("platform::OutOfBoundsException","value":"index 5"}]},"release":"zevrin@1.0.0+139",)"
        R"("environment":"production","contexts":{"app":{"app_name":"Zevrin","app_version":)"
        R"("1.0.0","app_build":"139"},"os":{"name":"Debian GNU/Linux 12","kernel_version":)"
        R"("linux 6.1"}},"user":{"language":"En","locale":"en_US"}})";
    EXPECT_EQ(EncodeEventEnvelope(event, "https://k@h/1", event.TimestampUtcNs),
              R"({"event_id":"0123456789abcdef0123456789abcdef","dsn":"https://k@h/1",)"
              R"("sent_at":"2026-12-11T14:40:00.123Z"})"
              "\n"
              R"({"type":"event","length":)" +
                  std::to_string(payload.size()) + "}\n" + payload + "\n");

    CrashReportSession session{"fedcba98765432100123456789abcdef",
                               true,
                               2,
                               1'797'000'000'000'000'000LL,
                               1'797'000'060'000'000'000LL,
                               "abnormal",
                               "zevrin@1.0.0+139",
                               "production"};
    std::string sessionPayload =
        R"({"sid":"fedcba98765432100123456789abcdef","init":true,"started":)"
        R"("2026-12-11T14:40:00.000Z","timestamp":"2026-12-11T14:41:00.000Z","status":)"
        R"("abnormal","errors":2,"attrs":{"release":"zevrin@1.0.0+139","environment":)"
        R"("production"}})";
    EXPECT_EQ(EncodeSessionEnvelope(session, "https://k@h/1", session.TimestampUtcNs),
              R"({"dsn":"https://k@h/1","sent_at":"2026-12-11T14:41:00.000Z"})"
              "\n"
              R"({"type":"session","length":)" +
                  std::to_string(sessionPayload.size()) + "}\n" + sessionPayload + "\n");
}

TEST(CrashReportEnvelope, ReplacesInvalidTextAndCutsLongMessages) {
    CrashReportEvent event;
    event.EventId = "00000000000000000000000000000000";
    event.ExceptionType = "std::runtime_error";
    event.ExceptionValue = "bad \xff\xfe byte";
    auto split = Split(EncodeEventEnvelope(event, "https://k@h/1", 0));
    ASSERT_EQ(split.items.size(), 1u);
    EXPECT_EQ(Json::parse(split.items[0].second)["exception"]["values"][0]["value"],
              "bad \xEF\xBF\xBD\xEF\xBF\xBD byte");

    event.ExceptionValue = std::string(200'000, 'x');
    split = Split(EncodeEventEnvelope(event, "https://k@h/1", 0));
    EXPECT_LE(split.items[0].second.size(), kMaxCrashPayloadBytes);
    EXPECT_EQ(split.items[0].first["length"].get<std::size_t>(), split.items[0].second.size());
    EXPECT_EQ(Json::parse(split.items[0].second)["exception"]["values"][0]["type"],
              "std::runtime_error");
    EXPECT_TRUE(IsCrashReportEnvelope(EncodeEventEnvelope(event, "https://k@h/1", 0)));
    EXPECT_FALSE(IsCrashReportEnvelope("not an envelope"));
    EXPECT_FALSE(
        IsCrashReportEnvelope("{\"dsn\":\"x\"}\n{\"type\":\"event\",\"length\":99}\nshort"));
}

TEST(CrashReportLimiter, BoundsReportsPerSiteAndPerRun) {
    CrashReportLimiter limiter;
    std::string site = CrashReportLimiter::Site("std::runtime_error", "frame 12 of 345");
    EXPECT_EQ(site, CrashReportLimiter::Site("std::runtime_error", "frame 9 of 1"));
    EXPECT_NE(site, CrashReportLimiter::Site("std::logic_error", "frame 9 of 1"));

    int allowed = 0;
    for (int i = 0; i < 5; ++i) allowed += limiter.Allow(site, kStart + i * 10 * kSecond);
    EXPECT_EQ(allowed, 3);
    EXPECT_EQ(limiter.Dropped(), 2u);
    EXPECT_TRUE(limiter.Allow(site, kStart + 10 * 60 * kSecond));  // ten minutes after the first

    // The whole run: 30 an hour, whatever the sites.
    CrashReportLimiter run;
    int runAllowed = 0;
    for (int i = 0; i < 40; ++i) runAllowed += run.Allow("site " + std::to_string(i), kStart + i);
    EXPECT_EQ(runAllowed, 30);
    EXPECT_TRUE(run.Allow("later", kStart + 3600 * kSecond));

    // The site table never grows past its cap.
    CrashReportLimiter many;
    std::int64_t t = kStart;
    for (int i = 0; i < 1100; ++i, t += 121 * kSecond) many.Allow("s" + std::to_string(i), t);
    EXPECT_TRUE(many.Allow("fresh", t + 11 * 60 * kSecond));
}

TEST(CrashReportStore, KeepsTheNewestHundredAndRemovesStrays) {
    testsupport::TempFolder folder;
    CrashReportStore store(folder.Path() / "crash-reports");
    ASSERT_TRUE(store.Create());
    CrashReportEvent event;
    event.ExceptionType = "std::runtime_error";
    for (int i = 0; i < 150; ++i) {
        event.EventId = std::to_string(1000 + i);
        ASSERT_TRUE(store.Save(kStart + i, event.EventId, EncodeEventEnvelope(event, "d", 0)) ||
                    i < 100);
    }
    WriteFile(store.Folder() / "stray.txt", "hello");
    auto reports = store.Reports();
    ASSERT_EQ(reports.size(), 100u);
    EXPECT_NE(reports.front().filename().string().find("-1050."), std::string::npos);
    EXPECT_NE(reports.back().filename().string().find("-1149."), std::string::npos);
    EXPECT_FALSE(fs::exists(store.Folder() / "stray.txt"));

    // Large reports: at most 5 MiB in all, oldest removed first.
    event.ExceptionValue = std::string(60'000, 'y');
    for (int i = 0; i < 100; ++i)
        store.Save(kStart + 1000 + i, "big" + std::to_string(i),
                   EncodeEventEnvelope(event, "d", 0));
    std::uintmax_t total = 0;
    for (const auto& file : store.Reports()) total += fs::file_size(file);
    EXPECT_LE(total, CrashReportStore::kMaxBytes);
}

TEST(CrashReportStore, AReportTheDiskCannotHoldIsNotStoredAndTheOthersStay) {
    testsupport::TempFolder folder;
    ZEVRIN_MOUNT_TMPFS(disk, folder.Path(), "64k");
    CrashReportStore store(folder.Path() / "crash-reports");
    ASSERT_TRUE(store.Create());
    CrashReportEvent event;
    event.ExceptionType = "std::runtime_error";
    event.EventId = "1000";
    const std::string first = EncodeEventEnvelope(event, "d", 0);
    const auto kept = store.Save(kStart, event.EventId, first);
    ASSERT_TRUE(kept);

    testsupport::FillDiskLeaving(folder.Path() / "filler", 0);
    event.EventId = "1001";
    EXPECT_EQ(store.Save(kStart + 1, event.EventId, EncodeEventEnvelope(event, "d", 0)),
              std::nullopt);
    // Nothing left behind, not even a temporary file.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(store.Folder())) ++files;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(store.Reports(), std::vector<fs::path>{*kept});
    EXPECT_EQ(store.Read(*kept), first);

    fs::remove(folder.Path() / "filler");
    EXPECT_TRUE(store.Save(kStart + 1, event.EventId, EncodeEventEnvelope(event, "d", 0)));
    EXPECT_EQ(store.Reports().size(), 2u);
}

TEST(CrashReportSender, RetryAfterReadsLimitsSecondsAndDates) {
    std::int64_t now = 1'797'000'000LL * kSecond;
    EXPECT_EQ(CrashReportRetryAfterSeconds("", "", now), 60);
    EXPECT_EQ(CrashReportRetryAfterSeconds("", "2", now), 2);
    EXPECT_EQ(CrashReportRetryAfterSeconds("120:error:organization", "2", now), 120);
    EXPECT_EQ(CrashReportRetryAfterSeconds("120:transaction:key, 30::organization", "", now), 30);
    EXPECT_EQ(CrashReportRetryAfterSeconds("120:transaction:key", "5", now), 5);
    EXPECT_EQ(CrashReportRetryAfterSeconds("", "Fri, 11 Dec 2026 14:41:40 GMT", now), 100);
    EXPECT_EQ(CrashReportRetryAfterSeconds("", "nonsense", now), 60);
}

class CrashReportExchange : public testing::Test {
protected:
    void SetUp() override {
        WriteFile(prefs_.Path() / CrashReporter::kDsnFileName, server_.Dsn() + "\n");
        reporter_ = CrashReporter::Obtain(prefs_.Path(), store_.Path() / "crash-reports");
        ASSERT_TRUE(reporter_->Enabled());
        reporter_->GetOptions().AppName = "Zevrin";
    }
    std::size_t Stored() { return reporter_->Store()->Reports().size(); }

    testsupport::TempFolder prefs_;
    testsupport::TempFolder store_;
    CrashReportServer server_;
    std::unique_ptr<CrashReporter> reporter_;
    UnhandledExceptionReport handler_;
};

TEST_F(CrashReportExchange, ReportAndSessionReachTheService) {
    reporter_->SetUser({"En", "de_DE"});
    EXPECT_TRUE(
        handler_.Handle(reporter_.get(), std::make_exception_ptr(std::out_of_range("row 7"))));
    EXPECT_FALSE(reporter_->GetOptions().SaveBeforeSending);
    EXPECT_TRUE(
        handler_.Handle(reporter_.get(), std::make_exception_ptr(std::logic_error("other site"))));
    EXPECT_FALSE(reporter_->GetOptions().SaveBeforeSending);
    ASSERT_TRUE(server_.WaitForRequests(4));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reporter_->Idle(); }));

    const auto& requests = server_.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        EXPECT_EQ(request["path"], "/api/42/envelope/");
        EXPECT_EQ(request["headers"]["X-Sentry-Auth"],
                  "Sentry sentry_version=7, sentry_key=publickey, sentry_client=zevrin/1.0.0");
        EXPECT_EQ(request["headers"]["Content-Type"], "application/x-sentry-envelope");
    }
    auto event = Split(requests[0]["body"].get<std::string>());
    EXPECT_EQ(event.header["dsn"], server_.Dsn());
    ASSERT_EQ(event.items.size(), 1u);
    EXPECT_EQ(event.items[0].first["type"], "event");
    Json payload = Json::parse(event.items[0].second);
    EXPECT_EQ(payload["event_id"], event.header["event_id"]);
    EXPECT_EQ(payload["level"], "error");
    EXPECT_EQ(payload["exception"]["values"][0]["type"], "std::out_of_range");
    EXPECT_EQ(payload["exception"]["values"][0]["value"], "row 7");
    EXPECT_EQ(payload["contexts"]["app"]["app_name"], "Zevrin");
    EXPECT_EQ(payload["user"]["locale"], "de_DE");

    auto first = Json::parse(Split(requests[1]["body"].get<std::string>()).items[0].second);
    auto second = Json::parse(Split(requests[3]["body"].get<std::string>()).items[0].second);
    EXPECT_EQ(first["status"], "abnormal");
    EXPECT_TRUE(first.value("init", false));
    EXPECT_FALSE(second.contains("init"));
    EXPECT_EQ(second["sid"], first["sid"]);
    EXPECT_FALSE(second.contains("duration"));
    EXPECT_EQ(Stored(), 0u);  // accepted reports leave the store
}

TEST_F(CrashReportExchange, FiveFromOneSiteSendThreeUntilTenMinutesPass) {
    FixedClock clock;
    for (int i = 0; i < 5; ++i) {
        clock.now += 5 * kSecond;
        handler_.Handle(reporter_.get(), std::make_exception_ptr(
                                             std::runtime_error("datagram " + std::to_string(i))));
        EXPECT_FALSE(reporter_->GetOptions().SaveBeforeSending);
    }
    ASSERT_TRUE(server_.WaitForRequests(6));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reporter_->Idle(); }));
    EXPECT_EQ(server_.Requests().size(), 6u);  // three reports, three session updates

    clock.now += 10 * 60 * kSecond;
    handler_.Handle(reporter_.get(), std::make_exception_ptr(std::runtime_error("datagram 9")));
    EXPECT_TRUE(server_.WaitForRequests(8));
}

// A handler's failure is reported while its message's arrival scope is still open (its
// handling runs under Guard): the report is dated, and counted against the limit, by the
// present. Three from one site whose messages arrived eleven minutes ago fill the site's ten
// minutes, so a fourth now is refused; a report of another site shows the refusal is done.
TEST_F(CrashReportExchange, AReportFromAMessagesHandlingIsDatedAndLimitedByThePresent) {
    constexpr std::int64_t kElevenMinutesNs = 11 * 60 * kSecond;
    const std::string before = CrashReportTimestamp(platform::Clock::NowUtcNanoseconds());
    for (int i = 0; i < 3; ++i) {
        const platform::Clock::ArrivalScope arrival(platform::Clock::SteadyNanoseconds() -
                                                    kElevenMinutesNs);
        handler_.Handle(reporter_.get(),
                        std::make_exception_ptr(std::runtime_error("frame " + std::to_string(i))));
    }
    ASSERT_TRUE(server_.WaitForRequests(6));
    handler_.Handle(reporter_.get(), std::make_exception_ptr(std::runtime_error("frame 3")));
    handler_.Handle(reporter_.get(), std::make_exception_ptr(std::logic_error("other site")));
    ASSERT_TRUE(server_.WaitForRequests(8));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reporter_->Sender()->Idle(); }));

    const auto& requests = server_.Requests();
    ASSERT_EQ(requests.size(), 8u);
    for (const std::size_t n : {0u, 2u, 4u}) {
        const Json event =
            Json::parse(Split(requests[n]["body"].get<std::string>()).items[0].second);
        EXPECT_EQ(event["exception"]["values"][0]["type"], "std::runtime_error");
        EXPECT_GE(event["timestamp"].get<std::string>(), before);
    }
    const Json last = Json::parse(Split(requests[6]["body"].get<std::string>()).items[0].second);
    EXPECT_EQ(last["exception"]["values"][0]["type"], "std::logic_error");
}

TEST_F(CrashReportExchange, AnswersDecideWhatStays) {
    reporter_->GetOptions().SaveBeforeSending = true;
    auto report = [&](const char* text) {
        reporter_->CaptureException(std::make_exception_ptr(std::runtime_error(text)), "", "",
                                    "error");
    };

    server_.Answer(400);
    report("refused");
    ASSERT_TRUE(server_.WaitForRequests(1));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reporter_->Idle(); }));
    EXPECT_EQ(Stored(), 0u);  // dropped: it will never be accepted

    server_.Answer(500);
    report("server trouble");
    ASSERT_TRUE(server_.WaitForRequests(2));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reporter_->Idle(); }));
    EXPECT_EQ(Stored(), 1u);  // stays for the next start

    FixedClock clock;
    server_.Answer(429, {{"Retry-After", "30"}});
    report("limited");
    ASSERT_TRUE(server_.WaitForRequests(3));
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return reporter_->Sender()->RetryTimer().IsRunning(); }));
    EXPECT_EQ(Stored(), 2u);
    report("queued behind the limit");
    reporter_->Sender()->RetryTimer().RunAction();  // too early: still held back
    EXPECT_EQ(server_.Requests().size(), 3u);

    clock.now += 31 * kSecond;
    reporter_->Sender()->RetryTimer().RunAction();
    ASSERT_TRUE(server_.WaitForRequests(5));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reporter_->Idle(); }));
    EXPECT_EQ(Stored(), 1u);  // only the 500 one is left
}

TEST_F(CrashReportExchange, OfflineReportsAreSentByTheNextRun) {
    server_.Stop();
    EXPECT_TRUE(
        handler_.Handle(reporter_.get(), std::make_exception_ptr(std::runtime_error("offline"))));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reporter_->Idle(); }));
    ASSERT_EQ(Stored(), 1u);
    reporter_.reset();

    CrashReportServer next;
    WriteFile(prefs_.Path() / CrashReporter::kDsnFileName, next.Dsn() + "\n");
    auto reporter = CrashReporter::Obtain(prefs_.Path(), store_.Path() / "crash-reports");
    reporter->SendOfflineReports();
    ASSERT_TRUE(next.WaitForRequests(1));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reporter->Idle(); }));
    auto payload =
        Json::parse(Split(next.Requests()[0]["body"].get<std::string>()).items[0].second);
    EXPECT_EQ(payload["exception"]["values"][0]["value"], "offline");
    EXPECT_TRUE(reporter->Store()->Reports().empty());
}

TEST(UnhandledExceptionReport, WithoutReporterOrServiceTheProgramGoesOn) {
    UnhandledExceptionReport handler;
    EXPECT_TRUE(handler.Handle(nullptr, std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_TRUE(handler.Handle(nullptr, std::make_exception_ptr(42)));
    testsupport::TempFolder folder;
    CrashReporter off(std::nullopt, folder.Path() / "store");
    EXPECT_TRUE(handler.Handle(&off, std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(off.GetOptions().SaveBeforeSending);
    EXPECT_FALSE(fs::exists(folder.Path() / "store"));
}
