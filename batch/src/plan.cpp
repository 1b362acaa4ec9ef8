/*
 * Builds the list of files a batch run will handle. makePlan checks the request and resolves the
 * output folder. It gathers inputs either by walking one folder or from a list of files, sorts
 * them by relative path and keeps only those whose path hash falls in this shard. Each kept file
 * gets its output and written paths, plus a skip reason and stamp from its first eight bytes. It
 * is then checked for a clashing output, completed work and existing outputs; skipped files stay
 * in the plan with their reason.
 */
#include "batch/plan.h"

#include "batch/chain_runner.h"
#include "batch/file_stamp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {

namespace {

// The path a folder has or will have: symbolic links and "..", resolved as far as the path
// exists, so that two spellings of one folder compare equal.
QString resolvedFolder(const QString& folder)
{
    // Made absolute and cleaned, then walked up to the nearest existing ancestor, whose canonical
    // path replaces it: with /data a link to /mnt/d and only /data/out existing, "/data/out/new"
    // becomes "/mnt/d/out/new".
    QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    QStringList missing;
    while (!info.exists() && !info.isRoot()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString path = info.canonicalFilePath();
    for (const QString& part : missing)
        path += '/' + part;
    return QDir::cleanPath(path);
}

bool isInside(const QString& folder, const QString& ancestor)
{
    // The added slash keeps "/a/bc" from counting as inside "/a/b"; the root gets none, as "//"
    // would never match.
    return folder == ancestor || folder.startsWith(ancestor == "/" ? ancestor : ancestor + '/');
}

std::uint64_t pathHash(const QString& relative)
{
    // FNV-1a over the UTF-8 relative path: it depends on nothing else, so a file maps to the same
    // shard index whatever the listing order or run.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char byte : relative.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Why the file is not passed to the engine (empty when it is), and its stamp for the journal.
struct Signature {
    QString skipReason;
    QString stamp;
};

Signature readSignature(const QString& path)
{
    // A name starting with "._" is skipped without being opened.
    if (QStringView(path).mid(path.lastIndexOf('/') + 1).startsWith(QLatin1String("._")))
        return {skipped::ResourceFork, {}};
    // Plain calls: the plan reads 8 bytes of every file before anything runs, and a run of
    // small textures waits for it. Not blocking, so that a pipe named as an input cannot hold
    // the plan until someone writes to it.
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return {};  // the worker reports why it cannot be read
    struct stat info {};
    // If fstat fails the file is still read, just without a stamp.
    const bool known = ::fstat(file, &info) == 0;
    if (known && !S_ISREG(info.st_mode)) {
        ::close(file);
        return {skipped::NotRegular, {}};
    }
    const QString stamp = known ? fileStamp(info) : QString();
    char signature[8];
    ssize_t got = 0;
    do
        got = ::read(file, signature, sizeof signature);
    while (got < 0 && errno == EINTR);
    ::close(file);
    // A failed read gives no skip reason and no stamp, as a failed open does.
    if (got < 0)
        return {};
    if (got == 0)
        return {skipped::Empty, stamp};
    // Fewer than 8 bytes, say a 5-byte file, or any other first bytes miss the PNG signature and
    // mark the file NotPng.
    const bool png = got == 8 && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0;
    return {png ? QString() : skipped::NotPng, stamp};
}

// Hidden folders (.git, .cache) hold no textures of the user's.
bool inHiddenFolder(const QString& relative)
{
    const QStringList parts = relative.split('/');
    // The last part is the file name and is left out, so ".x.png" in a visible folder is kept
    // while "a/.cache/x.png" is dropped; split always gives at least one part.
    return std::any_of(parts.begin(), parts.end() - 1, [](const QString& part) { return part.startsWith('.'); });
}

struct Found {
    QString source;
    QString relative;
};

std::vector<Found> filesOfFolder(const QString& folder, bool recursive)
{
    std::vector<Found> found;
    const QDir root(QDir(folder).absolutePath());
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    // Length of the root plus its separator: for "/data/in" the prefix is 9, so "/data/in/a/b.png"
    // yields "a/b.png"; a root already ending in '/' adds nothing.
    const qsizetype prefix = root.path().size() + (root.path().endsWith('/') ? 0 : 1);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(prefix);  // the iterator's paths all start with the root's
        if (inHiddenFolder(relative))
            continue;
        found.push_back({path, relative});
    }
    return found;
}

QStringList writtenFiles(const QString& output, bool separateFrames)
{
    QStringList files;
    for (const std::string& file : ChainRunner::writtenFiles(output.toStdString(), separateFrames))
        files.append(QString::fromStdString(file));
    return files;
}

PlannedFile plannedInResolved(const QString& source, const QString& relative, const QString& resolvedOutputFolder,
                              bool separateFrames)
{
    // The output mirrors the relative path under the resolved folder, and written lists each file
    // the run will create for it, one per frame phase when frames are separate.
    const QString output = resolvedOutputFolder + '/' + relative;
    return {source, relative, output, {}, writtenFiles(output, separateFrames), {}};
}

QStringList existingOf(const QStringList& files)
{
    QStringList present;
    // Order is kept, so the first present file is the one an error names.
    for (const QString& file : files)
        if (QFileInfo::exists(file))
            present.append(file);
    return present;
}

}  // namespace

PlannedFile plannedFile(const QString& source, const QString& relative, const QString& outputFolder, bool separateFrames)
{
    return plannedInResolved(source, relative, resolvedFolder(outputFolder), separateFrames);
}

int Plan::runCount() const
{
    return static_cast<int>(std::count_if(files.begin(), files.end(), [](const PlannedFile& f) { return f.runs(); }));
}

Plan makePlan(const PlanRequest& request)
{
    if (request.inputs.isEmpty())
        throw PlanError(QStringLiteral("没有指定输入"));
    // The index must lie in 0..count-1: count 4 with index 4 is refused, naming 0 to 3.
    if (request.shard.count < 1 || request.shard.index < 0 || request.shard.index >= request.shard.count)
        throw PlanError(QStringLiteral("分片 %1/%2 无效：应为 0 到 %3 之间的序号")
                            .arg(request.shard.index).arg(request.shard.count).arg(request.shard.count - 1));
    const QString output = resolvedFolder(request.outputFolder);
    if (QFileInfo(output).exists() && !QFileInfo(output).isDir())
        throw PlanError(QStringLiteral("输出位置“%1”不是文件夹").arg(request.outputFolder));

    std::vector<Found> found;
    const bool oneFolder = request.inputs.size() == 1 && QFileInfo(request.inputs[0]).isDir();
    if (oneFolder) {
        const QString input = resolvedFolder(request.inputs[0]);
        // A recursive walk would reach any output below the input, so lying inside counts; without
        // recursion only the same folder overlaps.
        const bool overwritesSources = request.recursive ? isInside(output, input) : output == input;
        if (overwritesSources && !request.inPlace)
            throw PlanError(QStringLiteral("输出文件夹“%1”就是输入文件夹%2，处理结果会覆盖源文件")
                                .arg(request.outputFolder, output == input ? QString() : QStringLiteral("的子文件夹")));
        found = filesOfFolder(request.inputs[0], request.recursive);
    } else {
        for (const QString& input : request.inputs) {
            const QFileInfo info(input);
            if (info.isDir())
                throw PlanError(QStringLiteral("“%1”是文件夹：只能给出一个输入文件夹，或若干个文件").arg(input));
            if (!info.exists())
                throw PlanError(QStringLiteral("输入文件“%1”不存在").arg(input));
            // Each listed file's folder is resolved the same way as the output, so two spellings
            // of one folder still match.
            if (resolvedFolder(info.absolutePath()) == output && !request.inPlace)
                throw PlanError(QStringLiteral("输入文件“%1”在输出文件夹中，处理结果会覆盖它").arg(input));
            // A listed file's relative path is its bare name, so two inputs both named a.png in
            // different folders aim at one output and are refused below.
            found.push_back({input, info.fileName()});
        }
    }
    // Sorting fixes the plan's order and which source a clash error names first.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.relative < b.relative; });

    Plan plan;
    QHash<QString, QString> sourceOfOutput;
    QStringList existing;
    for (const Found& file : found) {
        // Sharding comes before the signature read, so each shard opens only its own files.
        if (pathHash(file.relative) % static_cast<std::uint64_t>(request.shard.count) !=
            static_cast<std::uint64_t>(request.shard.index))
            continue;
        PlannedFile planned = plannedInResolved(file.source, file.relative, output, request.separateFrames);
        Signature signature = readSignature(file.source);
        planned.skipReason = std::move(signature.skipReason);
        planned.sourceStamp = std::move(signature.stamp);
        if (planned.runs()) {
            // Only files that will run claim an output, so a skipped file cannot clash.
            if (sourceOfOutput.contains(planned.output))
                throw PlanError(QStringLiteral("“%1”和“%2”会写到同一个输出文件“%3”")
                                    .arg(sourceOfOutput.value(planned.output), file.source, planned.output));
            sourceOfOutput.insert(planned.output, file.source);
            // completed is optional and asked first, so finished work is skipped even under
            // Overwrite.
            if (request.completed && request.completed(planned)) {
                planned.skipReason = skipped::Completed;
            } else if (request.existing != Existing::Overwrite) {
                const QStringList present = existingOf(planned.written);
                if (request.existing == Existing::Skip && present.size() == planned.written.size()) {
                    // Some of a file's frames alone are what an interrupted run left: it runs again.
                    planned.skipReason = skipped::OutputExists;
                } else if (request.existing == Existing::Error && !present.isEmpty()) {
                    // One entry per planned file; all are gathered so the single error after the
                    // loop gives their count.
                    existing.append(present.first());
                }
            }
        }
        // Skipped files stay in the plan, carrying their reason.
        plan.files.push_back(std::move(planned));
    }
    if (!existing.isEmpty())
        throw PlanError(QStringLiteral("%1 个输出文件已存在，例如“%2”").arg(existing.size()).arg(existing.first()));
    return plan;
}

}  // namespace batch
