/*
 * Reports an exception that nothing caught and lets the program go on. The limiter decides by
 * exception type and text whether a report goes out; an allowed one is followed by a session
 * update.
 */
#include "app/UnhandledExceptionReport.h"

#include <cstdio>

#include "app/CrashReporter.h"
#include "platform/Clock.h"
#include "platform/Guard.h"

bool UnhandledExceptionReport::Handle(CrashReporter* sentry, std::exception_ptr error) {
    // The line on standard error comes first, whatever the reporter does.
    std::fprintf(stderr, "Unhandled exception: %s\n", platform::DescribeException(error));
    if (!sentry) return true;
    auto& options = sentry->GetOptions();
    bool savedBeforeSending = options.SaveBeforeSending;
    try {
        auto [type, text] = CrashReporter::Describe(error);
        std::string site = CrashReportLimiter::Site(type, text);
        if (!limiter_.Allow(site, platform::Clock::NowUtcNanoseconds())) {
            if (limiter_.LastRefusalWasSitesFirst()) {
                std::fprintf(stderr,
                             "Crash reports: too many reports of \"%s\"; not sending more\n",
                             type.c_str());
            }
            return true;
        }
        // CaptureException reads this option during the call, so it can be put back afterwards
        // even though the writing finishes later.
        options.SaveBeforeSending = true;
        sentry->CaptureException(error, "", "", "error");
        sentry->SendSessionUpdate("abnormal");
    } catch (...) {
        // A failing report must never cause another report.
        std::fprintf(stderr, "Crash reports: the report failed: %s\n",
                     platform::DescribeException(std::current_exception()));
    }
    // Reached after success and after a caught failure alike, so the caller's choice survives
    // both.
    options.SaveBeforeSending = savedBeforeSending;
    return true;
}
