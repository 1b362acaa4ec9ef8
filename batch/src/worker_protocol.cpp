/*
 * Turns protocol messages into single lines of JSON and back, and builds the text of a JSON object
 * member by member without a document. line() writes an object compactly with a trailing newline,
 * and read() gives nothing for a line that is not an object. Each FlatLine member goes through
 * key(), which puts a comma before every member after the first.
 */
#include "batch/worker_protocol.h"

#include <QJsonDocument>
#include <QLocale>

#include <algorithm>

namespace batch::protocol {

QByteArray line(const QJsonObject& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> read(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

bool isCancel(const QJsonObject& message)
{
    // A missing or non-Boolean cancel member counts as false.
    return message.value("cancel").toBool();
}

void FlatLine::key(const char* name)
{
    // Past the first character a member is already there, so a comma separates the new one.
    if (text_.size() > 1)
        text_ += ',';
    text_ += '"';
    text_ += name;  // the protocol's own names: nothing to escape
    text_ += "\":";
}

FlatLine& FlatLine::add(const char* name, QStringView text)
{
    key(name);
    text_ += '"';
    const QByteArray utf8 = text.toUtf8();
    const auto needsEscape = [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; };
    // Text with nothing to escape is copied in one step.
    if (std::none_of(utf8.begin(), utf8.end(), needsEscape)) {
        text_ += utf8 + '"';
        return *this;
    }
    for (const char c : utf8) {
        switch (c) {
        case '"': text_ += "\\\""; break;
        case '\\': text_ += "\\\\"; break;
        case '\n': text_ += "\\n"; break;
        case '\r': text_ += "\\r"; break;
        case '\t': text_ += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                text_ += "\\u00" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                text_ += c;
        }
    }
    text_ += '"';
    return *this;
}

FlatLine& FlatLine::add(const char* name, qint64 number)
{
    key(name);
    text_ += QByteArray::number(number);
    return *this;
}

FlatLine& FlatLine::addReal(const char* name, double number)
{
    key(name);
    // Shortest digits that read back as the same double, so 0.1 is written as 0.1 rather than a
    // long expansion.
    text_ += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    return *this;
}

FlatLine& FlatLine::addBoolean(const char* name, bool value)
{
    key(name);
    text_ += value ? "true" : "false";
    return *this;
}

FlatLine& FlatLine::addObject(const char* name, const FlatLine& object)
{
    key(name);
    text_ += object.object();
    return *this;
}

}  // namespace batch::protocol
