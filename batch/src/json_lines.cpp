/*
 * Finds the line on which each value of a JSON text starts, keyed by the paths Reader in
 * chain_file.cpp builds. Scanner makes one pass over the bytes. value() records the current line
 * under its path after skipping blanks, then recurses into objects with "path.key" and into arrays
 * with "path[i]", skipping strings and scalars. Only blanks() counts newlines, which holds because
 * a valid JSON string cannot contain a raw newline.
 */
#include "json_lines.h"

#include <QStringList>

namespace batch {

namespace {

class Scanner {
public:
    explicit Scanner(const QByteArray& text) : text_(text) {}

    QHash<QString, int> run()
    {
        value(QString());
        return lines_;
    }

private:
    void blanks()
    {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++at_;
        }
    }

    QString string()
    {
        QByteArray raw;
        ++at_;  // the opening quote
        // A backslash is copied together with the next byte, so an escaped quote does not end the
        // string.
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\')
                raw += text_[at_++];
            raw += text_[at_++];
        }
        ++at_;
        // Keys hold no escapes in any chain we write; an escaped key keeps its raw spelling.
        return QString::fromUtf8(raw);
    }

    void value(const QString& path)
    {
        blanks();
        // The line is recorded before the value is read, so a multi-line object maps to the line
        // of its opening brace.
        lines_.insert(path, line_);
        if (at_ >= text_.size())
            return;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            for (blanks(); at_ < text_.size() && text_[at_] != '}'; blanks()) {
                if (text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                const QString key = string();
                blanks();
                // Nothing is checked: the text was already accepted by Qt, so the byte after a key
                // and its blanks is the colon.
                ++at_;  // the colon
                value(path.isEmpty() ? key : path + '.' + key);
            }
            ++at_;
        } else if (c == '[') {
            ++at_;
            int index = 0;
            for (blanks(); at_ < text_.size() && text_[at_] != ']'; blanks()) {
                if (text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                value(path + '[' + QString::number(index++) + ']');
            }
            ++at_;
        } else if (c == '"') {
            string();
        } else {
            // A number, true, false or null ends at the first comma, closing bracket or blank.
            while (at_ < text_.size() && !QByteArrayView(",]} \t\r\n").contains(text_[at_]))
                ++at_;
        }
    }

    const QByteArray& text_;
    qsizetype at_ = 0;
    int line_ = 1;
    QHash<QString, int> lines_;
};

}  // namespace

QHash<QString, int> jsonValueLines(const QByteArray& text) { return Scanner(text).run(); }

int lineAt(const QByteArray& text, qsizetype offset)
{
    // Counts the newlines before the offset: an offset on the third line has two before it and
    // gives 3.
    return 1 + static_cast<int>(text.left(offset).count('\n'));
}

}  // namespace batch
