#pragma once
// A thread a library starts takes the name of the thread that starts it (Linux copies it), so
// every frame thread of a movie's decoder would be one more "movie decode". While one of these
// stands, the threads this thread starts are named `name`; its own name comes back after.
#include <pthread.h>

namespace platform {

class NamesThreadsStarted {
public:
    // At most 15 characters, as Linux keeps.
    explicit NamesThreadsStarted(const char* name) {
        if (pthread_getname_np(pthread_self(), own_, sizeof own_) == 0)
            pthread_setname_np(pthread_self(), name);
        else
            own_[0] = '\0';
    }
    ~NamesThreadsStarted() {
        if (own_[0] != '\0') pthread_setname_np(pthread_self(), own_);
    }
    NamesThreadsStarted(const NamesThreadsStarted&) = delete;
    NamesThreadsStarted& operator=(const NamesThreadsStarted&) = delete;

private:
    char own_[16] = {};
};

}  // namespace platform
