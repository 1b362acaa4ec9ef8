#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <deque>
#include <optional>

// The engine's messages on a worker's standard input, read ahead: files queue up behind the one
// in progress, and a cancellation sent after them must be seen before the next one begins.
class MessageInput {
public:
    // The next message, waiting for it if none has come; empty once the input has ended.
    std::optional<QJsonObject> next();
    // Takes in whatever has arrived without waiting, and tells whether a cancellation is among
    // the messages not yet taken.
    bool cancelWaiting();
    // Drops every message up to and including the first cancellation.
    void dropThroughCancel();

private:
    // Reads once; false when the input has ended or failed.
    bool readMore(bool wait);
    void takeLines();

    QByteArray buffer_;
    std::deque<QJsonObject> messages_;
    bool ended_ = false;
};
