// The batch engine on this machine, set by set: texmill-batch with one worker and with two,
// against the engine's own decode + encode of the same files on one thread (and in two
// processes, what this machine gives two processes that share nothing but the output folder),
// with the peak memory of the command and of a worker; then one worker over many small files,
// to show that its memory stays flat.
//
//   batch_bench [SIZE:COUNT ...] [--flat FILES]
//
// Defaults to 64:5000 256:400 1024:100 4096:10 and --flat 10000. Everything runs in a private
// temporary folder with a private registry; the textures are drawn first (noise and detail
// inside soft-edged shapes, as real textures have) and are in the page cache when timed. Each
// set is measured in seven rounds of the four runs; its figures are the medians.
#include "automation/server.h"
#include "automation/testing/private_environment.h"
#include "batch/worker_protocol.h"

#include "imaging/png.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each set is measured this many times over, in turn; its figures are the medians. This
// machine's speed swings by a third between runs a second apart: fewer rounds gave medians
// that moved by a tenth from one call to the next.
constexpr int kRounds = 7;

// An opaque disc with a soft edge and a hole, a gradient and noise inside, on a transparent
// ground: what a game texture with a cut-out looks like to the encoder.
imaging::Image texture(int size, unsigned seed)
{
    imaging::Image image(size, size, imaging::Rgb{}, 0);
    const double centre = size / 2.0 + seed % 7, radius = size * 0.4, hole = size * 0.12;
    const double soft = std::max(2.0, size / 64.0);
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < size; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            const double hd = std::hypot(x + 0.5 - centre - radius / 2, y + 0.5 - centre);
            const double a = std::clamp((radius - d) / soft, 0.0, 1.0) * std::clamp((hd - hole) / soft, 0.0, 1.0);
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 27) - 16;
            std::uint8_t* p = row + 4 * x;
            const auto channel = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + noise, 0, 255)); };
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
            p[0] = p[3] ? channel(60 + 150 * x / size) : 0;
            p[1] = p[3] ? channel(90 + 100 * y / size) : 0;
            p[2] = p[3] ? channel(140) : 0;
        }
    }
    return image;
}

// Drawn in a child process: the peak memory a process reports survives fork and exec, so a
// bench that drew large textures itself would pass its own peak on to the command it starts.
std::vector<fs::path> drawSet(const fs::path& folder, int size, int count)
{
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i)
        files.push_back(folder / ("t" + std::to_string(i) + ".png"));
    const pid_t child = ::fork();
    if (child == 0) {
        imaging::PngEncoder encoder;
        for (int i = 0; i < count; ++i)
            imaging::save_file_atomically(files[static_cast<std::size_t>(i)],
                                          encoder.encode(texture(size, static_cast<unsigned>(i))));
        std::_Exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return files;
}

qint64 folderBytes(const fs::path& folder)
{
    qint64 bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            bytes += static_cast<qint64>(entry.file_size());
    return bytes;
}

struct BatchFigures {
    double seconds = 0;
    qint64 mainPeakKib = 0;
    qint64 workerPeakKib = 0;
    qint64 outputBytes = 0;
};

BatchFigures runBatch(const fs::path& in, const fs::path& out, int jobs, const fs::path& scratch)
{
    fs::remove_all(out);
    const QString report = QString::fromStdString((scratch / "report.json").string());
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(BATCH_PROGRAM, {"-q", "-j", QString::number(jobs), "--plug-ins", QString::fromStdString((scratch / "plug-ins").string()),
                                  "-c", EXAMPLE_CHAIN, "--report", report, QString::fromStdString(in.string()),
                                  QString::fromStdString(out.string())});
    process.waitForFinished(-1);
    BatchFigures figures;
    figures.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (process.exitCode() != 0)
        std::fprintf(stderr, "texmill-batch ended with %d\n", process.exitCode());
    QFile file(report);
    file.open(QIODevice::ReadOnly);
    const QJsonObject memory =
        QJsonDocument::fromJson(file.readAll()).object().value("summary").toObject().value("peakMemoryKib").toObject();
    figures.mainPeakKib = memory.value("main").toInteger();
    figures.workerPeakKib = memory.value("worker").toInteger();
    figures.outputBytes = folderBytes(out);
    return figures;
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The engine's own work on the same files: decode, encode, save, in `processes` processes dealt
// the files in turn. One is the yardstick of -j 1; two show what two processes that share
// nothing get out of this machine, the ceiling of -j 2. In child processes for the reason
// drawSet gives; each sends its start and end back through a pipe, and the figure runs from the
// first start to the last end.
double decodeEncode(const std::vector<fs::path>& files, const fs::path& out, int processes)
{
    fs::remove_all(out);
    fs::create_directories(out);
    int pipe[2];
    if (::pipe(pipe) != 0)
        return 0;
    std::vector<pid_t> children;
    for (int share = 0; share < processes; ++share) {
        const pid_t child = ::fork();
        if (child == 0) {
            imaging::PngEncoder encoder;
            double times[2] = {monotonicSeconds(), 0};
            for (std::size_t i = static_cast<std::size_t>(share); i < files.size(); i += static_cast<std::size_t>(processes))
                imaging::save_file_atomically(out / files[i].filename(), encoder.encode(imaging::read_png_file(files[i]).image));
            times[1] = monotonicSeconds();
            std::ignore = ::write(pipe[1], times, sizeof times);
            std::_Exit(0);
        }
        children.push_back(child);
    }
    ::close(pipe[1]);
    double first = std::numeric_limits<double>::max(), last = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        double times[2];
        if (::read(pipe[0], times, sizeof times) != sizeof times)
            return 0;
        first = std::min(first, times[0]);
        last = std::max(last, times[1]);
    }
    ::close(pipe[0]);
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    return last - first;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

qint64 residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// One worker, driven as the pool drives it, over `count` files in turn.
void flatMemory(const std::vector<fs::path>& files, int count, const fs::path& out)
{
    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(WORKER_PROGRAM);
    QFile chain(EXAMPLE_CHAIN);
    chain.open(QIODevice::ReadOnly);
    worker.write(batch::protocol::line({{"chain", QString::fromUtf8(QJsonDocument::fromJson(chain.readAll()).toJson(QJsonDocument::Compact))}}));
    const auto answer = [&] {
        while (!worker.canReadLine())
            worker.waitForReadyRead(-1);
        return batch::protocol::read(worker.readLine()).value_or(QJsonObject());
    };
    if (!answer().value("ready").toBool()) {
        std::fprintf(stderr, "the worker could not set the chain up\n");
        return;
    }
    fs::create_directories(out);
    qint64 afterFirst = 0;
    for (int i = 0; i < count; ++i) {
        const fs::path& file = files[static_cast<std::size_t>(i) % files.size()];
        worker.write(batch::protocol::line({{"id", i},
                                            {"source", QString::fromStdString(file.string())},
                                            {"output", QString::fromStdString((out / file.filename()).string())}}));
        answer();
        if (i + 1 == 100)
            afterFirst = residentKib(worker.processId());
    }
    const qint64 afterLast = residentKib(worker.processId());
    worker.closeWriteChannel();
    worker.waitForFinished();
    std::printf("\none worker over %d files of the first set: resident %.1f MiB after 100, %.1f MiB after the last (%+.1f %%)\n",
                count, static_cast<double>(afterFirst) / 1024, static_cast<double>(afterLast) / 1024,
                100.0 * static_cast<double>(afterLast - afterFirst) / static_cast<double>(afterFirst));
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path scratch = automation::testing::usePrivateEnvironment();
    QCoreApplication application(argc, argv);
    std::vector<std::pair<int, int>> sets;
    int flatFiles = 10000;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--flat" && i + 1 < argc) {
            flatFiles = std::atoi(argv[++i]);
        } else if (const auto colon = argument.find(':'); colon != std::string::npos) {
            sets.emplace_back(std::atoi(argument.substr(0, colon).c_str()), std::atoi(argument.substr(colon + 1).c_str()));
        }
    }
    if (sets.empty())
        sets = {{64, 5000}, {256, 400}, {1024, 100}, {4096, 10}};

    // As an installer would: the engine registered; Glow installed in a plug-in folder of our own.
    if (automation::RegisterServer(ENGINE_LIBRARY) != 4) {
        std::fprintf(stderr, "the engine could not be registered\n");
        return 1;
    }
    fs::create_directories(scratch / "plug-ins" / "Glow");
    for (const char* name : {"Glow.dll", "Glowcontrol.ocx", "Glow.bmp"})
        fs::copy_file(fs::path(GLOW_PLUGIN_DIR) / name, scratch / "plug-ins" / "Glow" / name);

    std::printf("%-11s %7s %10s %10s %6s %12s %8s %10s %9s %11s %11s\n", "set", "files", "-j1 img/s", "-j2 img/s", "j2/j1",
                "dec+enc img/s", "j1/(d+e)", "d+e 2p/1p", "main MiB", "worker MiB", "out MiB");
    std::vector<fs::path> firstSet;
    for (const auto& [size, count] : sets) {
        const fs::path in = scratch / ("in-" + std::to_string(size));
        const std::vector<fs::path> files = drawSet(in, size, count);
        if (firstSet.empty())
            firstSet = files;
        // The files were just written, so every measurement finds them in the page cache. A run
        // that is not counted comes first, so that each counted one follows the deletion of a
        // run's outputs alike (ext4 searches longer for free inodes after many deletions). Then
        // rounds of the four in turn: a drift of the machine's speed during the set falls on
        // all of them alike, and each figure is the median of its rounds.
        runBatch(in, scratch / "out", 2, scratch);
        std::vector<double> oneSeconds, twoSeconds, engineSeconds, twoOverOne, oneOverEngine, engineTwoOverOne;
        BatchFigures peaks;
        for (int round = 0; round < kRounds; ++round) {
            const BatchFigures one = runBatch(in, scratch / "out", 1, scratch);
            const BatchFigures two = runBatch(in, scratch / "out", 2, scratch);
            const double engine = decodeEncode(files, scratch / "engine", 1);
            const double engineInTwo = decodeEncode(files, scratch / "engine", 2);
            oneSeconds.push_back(one.seconds);
            twoSeconds.push_back(two.seconds);
            engineSeconds.push_back(engine);
            twoOverOne.push_back(one.seconds / two.seconds);
            oneOverEngine.push_back(one.seconds / engine);
            engineTwoOverOne.push_back(engine / engineInTwo);
            peaks.mainPeakKib = std::max({peaks.mainPeakKib, one.mainPeakKib, two.mainPeakKib});
            peaks.workerPeakKib = std::max({peaks.workerPeakKib, one.workerPeakKib, two.workerPeakKib});
            peaks.outputBytes = two.outputBytes;
        }
        const double files_ = count;
        std::printf("%4d² ×%-4d %7d %10.1f %10.1f %6.2f %12.1f %8.2f %10.2f %9.1f %11.1f %11.2f\n", size, count, count,
                    files_ / median(oneSeconds), files_ / median(twoSeconds), median(twoOverOne),
                    files_ / median(engineSeconds), median(oneOverEngine), median(engineTwoOverOne),
                    static_cast<double>(peaks.mainPeakKib) / 1024, static_cast<double>(peaks.workerPeakKib) / 1024,
                    static_cast<double>(peaks.outputBytes) / 1048576.0);
        std::fflush(stdout);
        fs::remove_all(scratch / "engine");
        if (files.size() != firstSet.size() || files.front() != firstSet.front())
            fs::remove_all(in);
    }
    if (flatFiles > 0)
        flatMemory(firstSet, flatFiles, scratch / "flat");
    return 0;
}
