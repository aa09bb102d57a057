#include "platform/ThreadPriority.h"

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
// Windows' "lowest" is two of its seven steps below normal; Linux has twenty
// nice levels below normal, so the same share of the range is about five.
// Nice 5 gives a worker about a third of the CPU weight of the UI thread.
constexpr int LowestNiceSteps = 5;
#endif

} // namespace

void SetCurrentThreadLowestPriority() {
#if defined(__linux__)
    // On Linux the nice value belongs to the thread (its task id), so this
    // leaves the rest of the process alone. A new thread inherits the nice
    // value of its creator, so the steps never pile up.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) {
        return;
    }
    const int lowered = current + LowestNiceSteps > 19 ? 19 : current + LowestNiceSteps;
    setpriority(PRIO_PROCESS, tid, lowered);
#endif
}
