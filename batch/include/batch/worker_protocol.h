#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringView>

#include <optional>

// What the batch engine and its worker processes say to each other: one JSON object per line.
//
//   to the worker, once:        {"chain": "<the chain file's text>"}
//   its answer:                 {"ready": true}  or  {"ready": false, "number": 429, "text": "…", "source": "…"}
//   to the worker, per file:    {"id": 7, "source": "…", "output": "…"}
//   its answer:                 {"id": 7, "ok": true, "bytes": 1234, "written": "1234@…", "seconds": 0.004,
//                                "peakKib": 40960}
//                               {"id": 7, "ok": false, "number": 13, "text": "…", "source": "…",
//                                "seconds": 0.004, "peakKib": 40960}
//   to the worker, to stop:     {"cancel": true}
//   its answer:                 {"cancelled": true}
//
// The engine may send files before the previous ones are answered, so that a worker never waits
// for the engine between small files; the worker takes them in order. A cancellation drops the
// files sent before it that the worker has not begun: every file answered before
// {"cancelled": true} was done, every other one was not touched. "written" is the fileStamp of
// each file written for the output (the output, or its four frames), as the journal keeps it.
//
// The worker ends when its input ends.
namespace batch::protocol {

QByteArray line(const QJsonObject& message);
// Empty for a line that is not a JSON object.
std::optional<QJsonObject> read(const QByteArray& line);

bool isCancel(const QJsonObject& message);

// The same line for an object of texts, numbers and truth values, written directly: the lines
// that go out for every file (a file for a worker, a journal entry, a report's entry) cost
// through QJsonObject as much as the rest of the engine's own share of a small texture.
class FlatLine {
public:
    FlatLine& add(const char* key, QStringView text);
    FlatLine& add(const char* key, qint64 number);
    FlatLine& addReal(const char* key, double number);
    FlatLine& addBoolean(const char* key, bool value);
    FlatLine& addObject(const char* key, const FlatLine& object);
    // The object, closed.
    QByteArray object() const { return text_ + '}'; }
    // The object, closed, with its line end.
    QByteArray line() const { return text_ + "}\n"; }

private:
    void key(const char* name);
    QByteArray text_ = "{";
};

}  // namespace batch::protocol
