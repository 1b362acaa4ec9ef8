#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace batch {

// The line (from 1) on which every value of a JSON text starts, by its path: "" for the whole
// text, "links" for a member, "links[0].parameters[2].value" deeper down. Qt's JSON reader
// forgets where things stood; a file that parses but says something wrong is still refused
// with the line of what is wrong. Assumes text that Qt's reader accepted.
QHash<QString, int> jsonValueLines(const QByteArray& text);

// The line of byte `offset` in `text`.
int lineAt(const QByteArray& text, qsizetype offset);

}  // namespace batch
