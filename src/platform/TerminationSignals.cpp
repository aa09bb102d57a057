/*
 * Carries a signal from its handler to the event loop through a pipe whose ends are file-level
 * variables, since a handler gets no object pointer. The constructor opens the pipe before it
 * installs the handlers, and the destructor restores the defaults before it closes the pipe. In
 * between, a socket notifier wakes ReadPipe, which empties the pipe and emits Received.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Watched = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; -1 while no object is alive.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

extern "C" void OnSignal(int number) {
    // write may change errno, and the interrupted code may be about to check its own.
    const int savedErrno = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // Nothing to do about a full pipe: one byte of it is enough.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void RestoreDefaults() {
    for (int number : Watched) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (readEnd >= 0) {
        return; // another object already owns the signals
    }
    int fds[2];
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and ReadPipe's loop ends
    // once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    for (int number : Watched) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) != 0) {
            RestoreDefaults();
            ::close(fds[0]);
            ::close(fds[1]);
            readEnd = -1;
            writeEnd = -1;
            return;
        }
    }
    notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
}

TerminationSignals::~TerminationSignals() {
    // Without a notifier this object never took the signals; cleaning up would close the pipe of
    // the one that did.
    if (notifier == nullptr) {
        return;
    }
    RestoreDefaults();
    delete notifier;
    const int fd = writeEnd;
    writeEnd = -1;
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
}

bool TerminationSignals::IsActive() const {
    return notifier != nullptr;
}

void TerminationSignals::ReadPipe() {
    unsigned char bytes[16];
    int last = 0;
    for (;;) {
        const ssize_t got = ::read(readEnd, bytes, sizeof bytes);
        if (got <= 0) {
            break;
        }
        // The newest signal wins: SIGTERM then SIGINT before one wake-up leave bytes 15 and 2, and
        // only 2 is emitted.
        last = bytes[got - 1];
    }
    // Once per wake-up: a receiver may well end the program, this object included.
    if (last != 0) {
        Q_EMIT Received(last);
    }
}
