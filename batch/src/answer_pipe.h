#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace batch {

// The pipe a worker answers on in place of its standard output. The engine, not Qt's process
// class, decides when it is read: the answers to small files may then gather and be read a few
// at a time instead of waking the engine for every one.
class AnswerPipe : public QObject {
    Q_OBJECT
public:
    AnswerPipe();
    ~AnswerPipe() override;

    // False when the system had no descriptor left for it.
    bool isOpen() const { return read_ >= 0; }
    // Run in the child between fork and exec: the write end becomes its standard output.
    std::function<void()> childSide() const;
    // Once the child has started, the write end is its alone: the pipe ends when the child does.
    void closeWriteEnd();
    // The complete lines that have come since the last call, in order.
    QList<QByteArray> take();
    // While paused, what comes is not signalled; it waits in the pipe.
    void setPaused(bool paused);

signals:
    void arrived();

private:
    int read_ = -1;
    int write_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray partial_;  // the start of a line still to come
    bool ended_ = false;
};

}  // namespace batch
