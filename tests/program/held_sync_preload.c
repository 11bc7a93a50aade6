/* Put before the C library (LD_PRELOAD) in a program a test starts: once the file that
 * ZEVRIN_TEST_HOLD_SYNCS names exists, every fsync and fdatasync waits for ever, as on a disk
 * that never answers; before that they are the system's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static int Held(void) {
    const char* flag = getenv("ZEVRIN_TEST_HOLD_SYNCS");
    struct stat info;
    return flag && stat(flag, &info) == 0;
}

static void WaitForEver(void) {
    for (;;) pause();
}

int fsync(int fd) {
    if (Held()) WaitForEver();
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

int fdatasync(int fd) {
    if (Held()) WaitForEver();
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return real(fd);
}
