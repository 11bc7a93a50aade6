/*
 * Keeps the hook in one atomic pointer, so a thread can take a step while another replaces it.
 */
#include "platform/ThreadSteps.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<ThreadStepHook> stepHook{nullptr};

}  // namespace

void ReplaceThreadStepHook(ThreadStepHook hook) { stepHook = hook; }

void AtThreadStep(ThreadStep step) {
    if (const ThreadStepHook hook = stepHook.load()) hook(step);
}

}  // namespace platform
