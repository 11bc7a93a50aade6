// The application's crash reporting end to end: start-up makes the client from the DSN file,
// and an exception thrown from a timer reaches the service through the event loop's guard.
#include <fstream>
#include <stdexcept>

#include "AppFixture.h"
#include "CrashReportServer.h"
#include "app/CrashReportSender.h"
#include "app/CrashReporter.h"
#include "platform/Timer.h"

namespace {

class AppCrashReportingTest : public AppTest {
protected:
    void WriteDsn(const std::string& dsn) {
        std::ofstream(PrefsFile().parent_path() / CrashReporter::kDsnFileName) << dsn << "\n";
    }
    // The application as main.cpp makes it: its own unhandled-exception handler in place.
    class App& MakeRealApp() {
        app = std::make_unique<class App>(Factories());
        return *app;
    }
};

TEST_F(AppCrashReportingTest, TimerExceptionReachesTheServiceAndTheProgramGoesOn) {
    CrashReportServer server;
    WriteDsn(server.Dsn());
    auto& application = MakeRealApp();
    application.Event_Opening();
    ASSERT_NE(application.Sentry(), nullptr);
    ASSERT_TRUE(application.Sentry()->Enabled());
    EXPECT_FALSE(application.Sentry()->GetOptions().SaveBeforeSending);
    EXPECT_EQ(application.Sentry()->GetOptions().AppName, "Zevrin");
    ASSERT_TRUE(application.Sentry()->User().has_value());
    EXPECT_EQ(application.Sentry()->User()->Language, "En");

    platform::Timer timer;
    timer.Action.Set([] { throw std::runtime_error("cue 12 has no part"); });
    timer.RunAction();  // through the guard, as the event loop runs it

    ASSERT_TRUE(server.WaitForRequests(2));
    const auto& requests = server.Requests();
    auto body = requests[0]["body"].get<std::string>();
    EXPECT_NE(body.find("\"app_name\":\"Zevrin\""), std::string::npos);
    EXPECT_NE(body.find("cue 12 has no part"), std::string::npos);
    EXPECT_NE(requests[1]["body"].get<std::string>().find("\"status\":\"abnormal\""),
              std::string::npos);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(application.Sentry()->GetOptions().SaveBeforeSending);

    // Once the application is gone the default handler is back: nothing reaches a dead one.
    app.reset();
    timer.RunAction();
}

TEST_F(AppCrashReportingTest, WithoutDsnReportingIsOffAndNothingIsShown) {
    auto& application = MakeRealApp();
    application.Event_Opening();
    ASSERT_NE(application.Sentry(), nullptr);
    EXPECT_FALSE(application.Sentry()->Enabled());
    EXPECT_TRUE(application.Event_UnhandledException(
        std::make_exception_ptr(std::runtime_error("no service"))));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(quits, 0);
    EXPECT_NE(application.MainWindow(), nullptr);
}

TEST_F(AppCrashReportingTest, ABadDsnDoesNotStopStartUp) {
    WriteDsn("ftp://key@host/notanumber");
    auto& application = MakeRealApp();
    application.Event_Opening();
    EXPECT_FALSE(application.Sentry()->Enabled());
    EXPECT_NE(application.MainWindow(), nullptr);
    EXPECT_NE(application.Prefs(), nullptr);
}

}  // namespace
