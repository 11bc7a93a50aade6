#pragma once
// What the application does with an exception that nothing caught: one report and one
// "abnormal" session update through the crash reporter, within the per-site and per-run limits,
// and nothing shown to the user. The program goes on.
#include <exception>

#include "app/CrashReportLimiter.h"

class CrashReporter;

class UnhandledExceptionReport {
public:
    // Always true: the exception counts as handled. `sentry` may be null.
    bool Handle(CrashReporter* sentry, std::exception_ptr error);

    const CrashReportLimiter& Limiter() const { return limiter_; }

private:
    CrashReportLimiter limiter_;
};
