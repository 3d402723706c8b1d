// Loaded with LD_PRELOAD by the end-to-end tests: when the program finds the
// path VELT_RACE_PATH absent, a hard link to VELT_RACE_TARGET is made there
// at once, as another process could between the existence test and the
// create.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int lstat(const char* path, struct stat* st) {
    using Lstat = int (*)(const char*, struct stat*);
    static Lstat real = reinterpret_cast<Lstat>(dlsym(RTLD_NEXT, "lstat"));
    const int result = real(path, st);
    const char* watched = std::getenv("VELT_RACE_PATH");
    const char* target = std::getenv("VELT_RACE_TARGET");
    if (result != 0 && errno == ENOENT && watched != nullptr && target != nullptr && std::strcmp(path, watched) == 0) {
        const int saved = errno;
        (void)link(target, path);
        errno = saved;
    }
    return result;
}
