/*
 * Turns SIGINT and SIGTERM into a Qt signal through a Unix socket pair. The handler writes one
 * byte to one end, and a notifier on the other end wakes the event loop, which emits interrupted
 * with a running count.
 */
#include "interrupts.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cli {

namespace {

int pipeEnds[2] = {-1, -1};

// Only what is safe in a signal handler: one byte down the pipe.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}

}  // namespace

Interrupts::Interrupts()
{
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds);
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // The socket is non-blocking, so this loop stops once it is empty, and signals that piled
        // up before the loop ran give a single emission.
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        emit interrupted(++count_);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

Interrupts::~Interrupts()
{
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

}  // namespace cli
