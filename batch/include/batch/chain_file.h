#pragma once

#include "batch/chain.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace batch {

// A chain file: JSON with a format name and a version (docs/chain-file.md).
inline constexpr const char* ChainFormatName = "texmill-chain";
inline constexpr int ChainFormatVersion = 1;

// A chain file that cannot be read or does not hold a chain of this version. what() is the
// whole message a user reads: the file, the line (when one is to blame) and the reason.
class ChainFileError : public std::runtime_error {
public:
    ChainFileError(const QString& file, int line, const QString& reason);
    int line() const { return line_; }  // 0 when no line is to blame
    const QString& reason() const { return reason_; }

private:
    int line_;
    QString reason_;
};

// `file` only names the text in messages.
Chain parseChain(const QByteArray& text, const QString& file);
Chain readChainFile(const QString& path);

QByteArray chainJson(const Chain& chain);
// Atomic: the file is whole afterwards or as it was before.
void writeChainFile(const QString& path, const Chain& chain);

}  // namespace batch
