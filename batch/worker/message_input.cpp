/*
 * Reads the engine's newline-separated JSON messages from standard input into a queue. next blocks
 * only when the queue is empty, while cancelWaiting reads without waiting, so a cancellation
 * behind queued files is found early. readMore polls and reads once, and takeLines splits the
 * whole lines off the buffer.
 */
#include "message_input.h"

#include "batch/worker_protocol.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

std::optional<QJsonObject> MessageInput::next()
{
    while (messages_.empty()) {
        if (ended_ || !readMore(true))
            return std::nullopt;
    }
    QJsonObject message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

bool MessageInput::cancelWaiting()
{
    if (!ended_)
        readMore(false);
    return std::any_of(messages_.begin(), messages_.end(), batch::protocol::isCancel);
}

void MessageInput::dropThroughCancel()
{
    const auto cancel = std::find_if(messages_.begin(), messages_.end(), batch::protocol::isCancel);
    if (cancel != messages_.end())
        messages_.erase(messages_.begin(), cancel + 1);
}

bool MessageInput::readMore(bool wait)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&input, 1, wait ? -1 : 0);
    while (ready < 0 && errno == EINTR);
    // Only a poll that does not wait returns zero: nothing has arrived yet, which is not an end.
    if (ready == 0)
        return true;
    char chunk[16384];
    ssize_t got = 0;
    do
        got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    while (got < 0 && errno == EINTR);
    // Zero bytes means the input has ended, and a failed read is treated the same way: ended_
    // makes next return empty from then on.
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    buffer_.append(chunk, got);
    takeLines();
    return true;
}

void MessageInput::takeLines()
{
    qsizetype start = 0;
    for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n', start)) {
        // A line that protocol::read rejects is dropped without notice, and start still moves past
        // it.
        if (const std::optional<QJsonObject> message = batch::protocol::read(buffer_.mid(start, end - start)))
            messages_.push_back(*message);
        start = end + 1;
    }
    // Only the complete lines go, so a partial last line waits in the buffer for the rest of its
    // bytes.
    buffer_.remove(0, start);
}
