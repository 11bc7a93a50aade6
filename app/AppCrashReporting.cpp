// The application's crash reporting: the client made at start-up and the handler of every
// exception that nothing caught.
#include <QStandardPaths>
#include <QWidget>

#include "app/App.h"
#include "app/CrashReporter.h"
#include "platform/Paths.h"

void App::InitializeSentry() {
    std::filesystem::path store =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString();
    sentry_ = CrashReporter::Obtain(platform::PreferencesFolder(), store / "crash-reports");
    sentry_->SendOfflineReports();
    auto& options = sentry_->GetOptions();
    options.StackFrameAddresses = false;
    options.MaxBreadcrumbs = 100;
    options.SampleRate = 1.0;
    options.SaveBeforeSending = false;
    options.AppName = "Zevrin";
    options.TracesSampleRate = 0.1;
}

bool App::Event_UnhandledException(std::exception_ptr error) {
    return unhandledReport_.Handle(sentry_.get(), error);
}
