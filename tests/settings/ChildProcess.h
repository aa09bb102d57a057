#pragma once

#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

// Runs `work` in a forked child process and returns its exit status: 0 when
// `work` returned true, 1 when false, -1 when the child died. The child ends
// with _exit, so nothing of the test runner runs twice.
template <typename Work> int InChildProcess(Work work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        _exit(work() ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same as a user without privileges: the tests run as root, where file
// modes alone stop nothing. Gives 77 when the child cannot drop root.
template <typename Work> int AsUnprivilegedUser(Work work) {
    return InChildProcess([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(77);
        }
        return work();
    });
}

// Reports a failed check from inside a child process.
inline bool Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed in child process: %s\n", what);
    }
    return ok;
}
