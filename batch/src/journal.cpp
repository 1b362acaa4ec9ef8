#include "batch/journal.h"

#include "batch/chain_file.h"
#include "batch/file_stamp.h"
#include "batch/worker_protocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace batch {

namespace {

// Every file written for it, in order; empty when one of them is missing.
QString writtenStamp(const PlannedFile& file)
{
    return lookAtWritten(file.written).stamps;
}

// As the plan found it, when it did.
QString sourceStamp(const PlannedFile& file)
{
    return file.sourceStamp.isEmpty() ? fileStamp(file.source) : file.sourceStamp;
}

// What must be unchanged for an output to stand: its source, the chain, the output itself.
QByteArray identity(const QString& sourceStamp, const QByteArray& chain, const QString& outputStamp)
{
    return sourceStamp.toUtf8() + '|' + chain + '|' + outputStamp.toUtf8();
}

}  // namespace

Journal::Journal(const QString& outputFolder, const Shard& shard, const Chain& chain)
    : path_(QDir(outputFolder).filePath(shard.count == 1 ? QStringLiteral(".texmill-batch.journal")
                                                         : QStringLiteral(".texmill-batch-%1-of-%2.journal")
                                                               .arg(shard.index)
                                                               .arg(shard.count))),
      outputFolder_(outputFolder),
      chain_(QCryptographicHash::hash(chainJson(chain), QCryptographicHash::Sha256).toHex())
{
}

void Journal::load()
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break;  // cut off by a kill
        const std::optional<QJsonObject> entry = protocol::read(line);
        if (entry)
            entries_.insert(entry->value("output").toString(),
                            identity(entry->value("source").toString(), entry->value("chain").toString().toUtf8(),
                                     entry->value("written").toString()));
    }
}

void Journal::startAfresh()
{
    entries_.clear();
    file_.close();
    QFile::remove(path_);
}

bool Journal::completed(const PlannedFile& file) const
{
    const auto entry = entries_.constFind(file.output);
    const QString written = writtenStamp(file);
    return entry != entries_.constEnd() && !written.isEmpty() && *entry == identity(sourceStamp(file), chain_, written);
}

void Journal::record(const PlannedFile& file, const QString& writtenAs)
{
    const QString source = sourceStamp(file);
    const QString written = writtenAs.isEmpty() ? writtenStamp(file) : writtenAs;
    // Opened once and unbuffered: each line reaches the file as it is written.
    if (!file_.isOpen()) {
        file_.setFileName(path_);
        if (!file_.open(QIODevice::Append | QIODevice::Unbuffered))
            return;
    }
    file_.write(protocol::FlatLine()
                    .add("output", file.output)
                    .add("source", source)
                    .add("chain", QString::fromLatin1(chain_))
                    .add("written", written)
                    .line());
    entries_.insert(file.output, identity(source, chain_, written));
}

}  // namespace batch
