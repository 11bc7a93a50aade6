#include "platform/Guard.h"

#include <cstdio>
#include <string>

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
