/* Preloaded into the program by a test: right after a file whose name ends in ".obj" is renamed
 * into place, the process interrupts itself, as a Ctrl+C landing between the object's rename and
 * its materials' would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

static int endsWithObj(const char *path) {
    size_t n = path ? strlen(path) : 0;
    return n >= 4 && strcmp(path + n - 4, ".obj") == 0;
}

int rename(const char *from, const char *to) {
    int (*real)(const char *, const char *);
    *(void **)&real = dlsym(RTLD_NEXT, "rename");
    int result = real(from, to);
    if (result == 0 && endsWithObj(to)) raise(SIGINT);
    return result;
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) {
    int (*real)(int, const char *, int, const char *, unsigned int);
    *(void **)&real = dlsym(RTLD_NEXT, "renameat2");
    int result = real(fromDir, from, toDir, to, flags);
    if (result == 0 && endsWithObj(to)) raise(SIGINT);
    return result;
}
