#include "platform/Guard.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "platform/LoopPost.h"

namespace platform {
namespace {

void PrintToStandardError(std::exception_ptr error) {
    std::fprintf(stderr, "Unhandled exception: %s\n", DescribeException(error));
}

}  // namespace

void ReportUnhandledException(std::exception_ptr error) {
    try {
        // Copy first: the handler may replace itself.
        const UnhandledExceptionHandler handler = UnhandledExceptionHandlers.Get();
        if (handler) {
            handler(error);
        } else {
            PrintToStandardError(error);
        }
    } catch (...) {
        // The handler itself failed; the loop must still go on.
        PrintToStandardError(std::current_exception());
    }
}

void ReportFromThread(std::exception_ptr error) noexcept {
    // No copy stays on this thread: the exception ends where it is read.
    try {
        if (QCoreApplication::instance()) {
            PostToLoop([error = std::move(error)] { ReportUnhandledException(error); });
            return;
        }
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception on a thread; it could not be reported\n");
        return;
    }
    PrintToStandardError(error);
}

const char* DescribeException(std::exception_ptr error) {
    static thread_local std::string text;
    try {
        if (error) std::rethrow_exception(error);
        text = "no exception";
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown exception";
    }
    return text.c_str();
}

}  // namespace platform
