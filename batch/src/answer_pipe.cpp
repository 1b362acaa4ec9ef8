#include "answer_pipe.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace batch {

AnswerPipe::AnswerPipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    read_ = ends[0];
    write_ = ends[1];
    // Only the engine's end: the worker writes its answers and flushes them, and a full pipe
    // must make it wait.
    ::fcntl(read_, F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(read_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &AnswerPipe::arrived);
}

AnswerPipe::~AnswerPipe()
{
    delete notifier_;
    closeWriteEnd();
    if (read_ >= 0)
        ::close(read_);
}

std::function<void()> AnswerPipe::childSide() const
{
    return [end = write_] {
        // dup2 onto itself would keep the close-on-exec flag.
        if (end == STDOUT_FILENO)
            ::fcntl(end, F_SETFD, 0);
        else
            ::dup2(end, STDOUT_FILENO);
    };
}

void AnswerPipe::closeWriteEnd()
{
    if (write_ >= 0)
        ::close(write_);
    write_ = -1;
}

QList<QByteArray> AnswerPipe::take()
{
    QList<QByteArray> lines;
    if (!isOpen())
        return lines;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(read_, chunk, sizeof chunk);
        if (got > 0) {
            partial_.append(chunk, got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got == 0 || errno != EAGAIN) {
                // Ended: the pipe would stay readable for ever.
                ended_ = true;
                notifier_->setEnabled(false);
            }
            break;
        }
    }
    qsizetype start = 0;
    for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n', start)) {
        lines.append(partial_.mid(start, end - start));
        start = end + 1;
    }
    partial_.remove(0, start);
    return lines;
}

void AnswerPipe::setPaused(bool paused)
{
    if (notifier_ && !ended_)
        notifier_->setEnabled(!paused);
}

}  // namespace batch
