#include "batch/chain_runner.h"
#include "batch/worker_pool.h"

#include "automation/error.h"
#include "automation/server.h"
#include "automation/testing/private_environment.h"

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>

namespace batch {
namespace {

// The engine, Glow and the trap plug-in, registered once in this program's private registry.
// Glow is copied first: it writes a trace file beside its library, which must not be the
// build's program folder.
void registerComponents()
{
    static const bool done = [] {
        const auto glowFolder = automation::testing::privateEnvironmentFolder() / "plug-ins" / "Glow";
        std::filesystem::create_directories(glowFolder);
        std::filesystem::copy_file(GLOW_LIBRARY, glowFolder / "Glow.dll");
        for (const std::string& library : {std::string(ENGINE_LIBRARY), std::string(TRAP_PLUGIN), (glowFolder / "Glow.dll").string()})
            EXPECT_EQ(automation::RegisterServer(library), 4) << library;
        return true;
    }();
    (void)done;
}

Link glowLink()
{
    return {"Glow", "GlowPlugin.Glow", {{"Flash", false}, {"Color", std::int32_t{0x0000FFFF}}, {"Opacity", std::int32_t{75}}, {"Length", std::int32_t{5}}}};
}

Link trapLink(std::int32_t crashOn, std::int32_t hangOn, std::int32_t failOn, std::int32_t slowOn = -1)
{
    return {"Trap", "TrapPlugin.Trap", {{"CrashOnWidth", crashOn}, {"HangOnWidth", hangOn}, {"FailOnWidth", failOn}, {"SlowOnWidth", slowOn}}};
}

// A soft disc on a transparent ground, `width` pixels wide.
void drawTexture(const QString& path, int width, int height = 12)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 160, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1.5, 1.5, width - 3, height - 3));
    painter.end();
    ASSERT_TRUE(image.save(path, "PNG"));
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct PoolRun {
    std::map<int, FileOutcome> outcomes;
    std::vector<int> started;
    QString setupFailure;
};

// How a run's workers are started: by run() itself, or by start() ahead of it, the run then
// waiting until the chain's setup has failed (as when the command line makes its plan).
enum class Start { WithRun, AheadUntilSetupFails };

PoolRun runPool(const Chain& chain, const std::vector<Job>& jobs, int workers, int timeoutMs = 0,
            const std::function<void(WorkerPool&, const FileOutcome&)>& onFile = {}, Start start = Start::WithRun)
{
    registerComponents();
    PoolRun run;
    WorkerPool pool(chain, {WORKER_PROGRAM, workers, timeoutMs});
    QObject::connect(&pool, &WorkerPool::setupFailed, [&](const QString& message) { run.setupFailure = message; });
    if (start == Start::AheadUntilSetupFails) {
        QEventLoop setup;
        QObject::connect(&pool, &WorkerPool::setupFailed, &setup, &QEventLoop::quit);
        pool.start();
        setup.exec();
    }
    QEventLoop loop;
    QObject::connect(&pool, &WorkerPool::fileStarted, [&](int job) { run.started.push_back(job); });
    QObject::connect(&pool, &WorkerPool::fileFinished, [&](const FileOutcome& outcome) {
        EXPECT_FALSE(run.outcomes.count(outcome.job)) << "reported twice: " << outcome.job;
        run.outcomes[outcome.job] = outcome;
        if (onFile)
            onFile(pool, outcome);
    });
    QObject::connect(&pool, &WorkerPool::finished, &loop, &QEventLoop::quit);
    pool.run(jobs);
    if (pool.isRunning())
        loop.exec();
    EXPECT_FALSE(pool.isRunning());
    return run;
}

class WorkerPoolTest : public ::testing::Test {
protected:
    std::vector<Job> textures(const std::vector<int>& widths)
    {
        std::vector<Job> jobs;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const QString name = QStringLiteral("t%1.png").arg(i);
            drawTexture(folder.filePath(name), widths[i]);
            jobs.push_back({folder.filePath(name), folder.filePath("out-" + name)});
        }
        return jobs;
    }
    QTemporaryDir folder;
};

TEST_F(WorkerPoolTest, TwoWorkersWriteWhatTheWindowsStepsWriteInOneProcess)
{
    const Chain chain{{glowLink(), glowLink()}};
    const std::vector<Job> jobs = textures({16, 24, 9, 31, 12});
    const PoolRun run = runPool(chain, jobs, 2);
    EXPECT_TRUE(run.setupFailure.isEmpty()) << run.setupFailure.toStdString();
    ASSERT_EQ(run.outcomes.size(), jobs.size());
    EXPECT_EQ(run.started.size(), jobs.size());

    registerComponents();
    ChainRunner inProcess(chain);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        const FileOutcome& outcome = run.outcomes.at(static_cast<int>(i));
        EXPECT_TRUE(outcome.ok) << outcome.errorText.toStdString();
        const QString expected = folder.filePath(QStringLiteral("expected-%1.png").arg(i));
        inProcess.run(jobs[i].source.toStdString(), expected.toStdString());
        const QByteArray written = bytesOf(jobs[i].output);
        EXPECT_EQ(written, bytesOf(expected));
        EXPECT_EQ(outcome.bytes, written.size());
        // Two Glow links: each adds its margin of 5 pixels a side.
        EXPECT_EQ(QImage(jobs[i].output).width(), QImage(jobs[i].source).width() + 20);
    }
}

TEST_F(WorkerPoolTest, AFileThatCrashesHangsOrFailsIsReportedAndTheRunGoesOn)
{
    const std::vector<Job> jobs = textures({8, 13, 9, 17, 11, 10});
    const PoolRun run = runPool(Chain{{trapLink(13, 17, 11)}}, jobs, 2, 3000);
    ASSERT_TRUE(run.setupFailure.isEmpty()) << run.setupFailure.toStdString();
    ASSERT_EQ(run.outcomes.size(), jobs.size());
    const struct {
        int job;
        bool ok;
        int number;
        QString text;
    } expected[] = {
        {0, true, 0, {}},
        {1, false, 0, WorkerPool::crashedText(11)},
        {2, true, 0, {}},
        {3, false, 0, WorkerPool::timedOutText()},
        {4, false, automation::InvalidArgument, QStringLiteral("宽度为 11 的图片被拒绝")},
        {5, true, 0, {}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.job);
        const FileOutcome& outcome = run.outcomes.at(e.job);
        EXPECT_EQ(outcome.ok, e.ok);
        EXPECT_EQ(outcome.errorNumber, e.number);
        EXPECT_EQ(outcome.errorText, e.text);
        EXPECT_EQ(QFile::exists(jobs[static_cast<std::size_t>(e.job)].output), e.ok);
    }
}

TEST_F(WorkerPoolTest, AChainThatCannotBeSetUpTouchesNoFile)
{
    const std::vector<Job> jobs = textures({8, 9});
    const struct {
        const char* what;
        Chain chain;
        const char* reason;
    } cases[] = {
        {"a plug-in that is not registered", Chain{{Link{"Missing", "MissingPlugin.Missing", {}}}}, "MissingPlugin.Missing"},
        {"a link that refuses its parameters", Chain{{trapLink(-1, -1, 4)}}, "宽度为 4 的图片被拒绝"},
        {"Glow with an opacity out of range",
         Chain{{Link{"Glow", "GlowPlugin.Glow", {{"Flash", false}, {"Color", std::int32_t{0}}, {"Opacity", std::int32_t{250}}, {"Length", std::int32_t{5}}}}}},
         "Opacity"},
    };
    for (const auto& c : cases) {
        for (const Start start : {Start::WithRun, Start::AheadUntilSetupFails}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(start == Start::WithRun ? "started by the run" : "started ahead");
            const PoolRun run = runPool(c.chain, jobs, 2, 0, {}, start);
            EXPECT_TRUE(run.setupFailure.contains(QString::fromUtf8(c.reason))) << run.setupFailure.toStdString();
            EXPECT_TRUE(run.started.empty());
            EXPECT_TRUE(run.outcomes.empty());
            for (const Job& job : jobs)
                EXPECT_FALSE(QFile::exists(job.output));
        }
    }
}

TEST_F(WorkerPoolTest, AStoppedRunFinishesTheFilesInProgressAndHandsOutNoMore)
{
    const std::vector<Job> jobs = textures({8, 9, 10, 11, 12, 13, 14, 15});
    const PoolRun run = runPool(Chain{{glowLink()}}, jobs, 1, 0, [](WorkerPool& pool, const FileOutcome&) { pool.stop(); });
    ASSERT_EQ(run.outcomes.size(), 1u);
    EXPECT_TRUE(run.outcomes.begin()->second.ok);
    EXPECT_EQ(run.started.size(), 1u);
    for (std::size_t i = 1; i < jobs.size(); ++i)
        EXPECT_FALSE(QFile::exists(jobs[i].output)) << i;
}

// Small files are sent to a worker before it answers the ones before: a stop or a crash must
// still leave every file either done and reported once, or untouched and not reported.
TEST_F(WorkerPoolTest, AFileSentAheadIsDoneOnceOrNotAtAllWhenTheRunStopsOrTheWorkerCrashes)
{
    // Many small files: the worker is sent dozens ahead, and its answers are read a few
    // milliseconds' worth at a time.
    std::vector<int> many(150);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = 8 + static_cast<int>(i % 5);
    std::vector<int> manyWithThirteen = many;
    manyWithThirteen[101] = 13;
    struct Case {
        const char* what;
        std::vector<int> widths;
        Chain chain;
        int stopAfter;           // the job whose end stops the run; -1: none
        std::size_t mustReport;  // the files before this one must be reported
        std::size_t mayReport;   // and at most this many in all
    };
    const Case cases[] = {
        // The file after the stop is slow: the stop reaches the worker while the files behind
        // it wait.
        {"stopped after the third file", {8, 9, 10, 13, 11, 12, 14, 15}, Chain{{trapLink(-1, -1, -1, 13), glowLink()}}, 2, 3, 4},
        {"stopped after the hundred and first of many", manyWithThirteen, Chain{{trapLink(-1, -1, -1, 13), glowLink()}}, 100, 101, 102},
        {"a crash with the next file waiting behind it", {8, 9, 10, 13, 11, 12, 14, 15}, Chain{{trapLink(13, -1, -1)}}, -1, 8, 8},
        {"a crash among many", manyWithThirteen, Chain{{trapLink(13, -1, -1)}}, -1, 150, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Job> jobs = textures(c.widths);
        for (const Job& job : jobs)
            QFile::remove(job.output);
        const PoolRun run = runPool(c.chain, jobs, 1, 0, [&](WorkerPool& pool, const FileOutcome& outcome) {
            if (outcome.job == c.stopAfter)
                pool.stop();
        });
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE(i);
            const bool reported = run.outcomes.count(static_cast<int>(i)) == 1;
            const bool started = std::count(run.started.begin(), run.started.end(), static_cast<int>(i)) == 1;
            EXPECT_TRUE(reported || i >= c.mustReport);
            // A file sent ahead may have begun before the stop reached the worker; if it did,
            // it is reported like any other.
            EXPECT_EQ(started, reported);
            EXPECT_EQ(QFile::exists(jobs[i].output), reported && run.outcomes.at(static_cast<int>(i)).ok);
            // The crash is blamed on the file that caused it, and on no other.
            if (reported && c.stopAfter < 0) {
                EXPECT_EQ(run.outcomes.at(static_cast<int>(i)).errorText == WorkerPool::crashedText(SIGSEGV),
                          c.widths[i] == 13);
            }
        }
        EXPECT_LE(run.outcomes.size(), c.mayReport);
    }
}

// A link that hangs on the worker's own small texture (4 wide) while the chain is set up.
TEST_F(WorkerPoolTest, AChainThatHangsWhileSettingUpFailsAfterTheTimeLimit)
{
    const std::vector<Job> jobs = textures({8, 9});
    const PoolRun run = runPool(Chain{{trapLink(-1, 4, -1)}}, jobs, 2, 1000);
    EXPECT_TRUE(run.setupFailure.contains(WorkerPool::timedOutText())) << run.setupFailure.toStdString();
    EXPECT_TRUE(run.outcomes.empty());
    for (const Job& job : jobs)
        EXPECT_FALSE(QFile::exists(job.output));
}

// What a plug-in prints to its standard output, even half a line that looks like the start of an
// answer, neither passes for an answer nor spoils one.
TEST_F(WorkerPoolTest, APlugInThatPrintsLeavesTheAnswersWhole)
{
    const std::vector<Job> jobs = textures({8, 9, 10});
    qputenv("TEXMILL_TRAP_CHATTER", "1");
    const PoolRun run = runPool(Chain{{trapLink(-1, -1, -1), glowLink()}}, jobs, 1, 5000);
    qunsetenv("TEXMILL_TRAP_CHATTER");
    ASSERT_EQ(run.outcomes.size(), jobs.size());
    for (const auto& [job, outcome] : run.outcomes)
        EXPECT_TRUE(outcome.ok) << job << ": " << outcome.errorText.toStdString();
}

// A --jobs far above the files: the pool starts workers for the files and the cores, not for
// the count asked. The worker program is a script that logs each start.
TEST_F(WorkerPoolTest, ManyMoreWorkersThanFilesStartOnlyThoseThatCanWork)
{
    registerComponents();
    const QString log = folder.filePath("starts.log"), script = folder.filePath("logging-worker");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho started >> '%1'\nexec '%2' \"$@\"\n").arg(log, WORKER_PROGRAM).toUtf8());
        file.close();
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    const std::vector<Job> jobs = textures({8, 9, 10});
    WorkerPool pool(Chain{{glowLink()}}, {script, 200, 0});
    QEventLoop loop;
    int done = 0;
    QObject::connect(&pool, &WorkerPool::fileFinished, [&](const FileOutcome& outcome) { done += outcome.ok; });
    QObject::connect(&pool, &WorkerPool::finished, &loop, &QEventLoop::quit);
    pool.start();
    pool.run(jobs);
    if (pool.isRunning())
        loop.exec();
    EXPECT_EQ(done, 3);
    const int started = static_cast<int>(bytesOf(log).count("started"));
    EXPECT_EQ(started, std::max(std::min(200, QThread::idealThreadCount()), 3));
}

TEST_F(WorkerPoolTest, AWorkerProgramThatCannotStartIsASetUpFailure)
{
    registerComponents();
    WorkerPool pool(Chain{{glowLink()}}, {folder.filePath("no-such-worker"), 2, 0});
    QString failure;
    QEventLoop loop;
    QObject::connect(&pool, &WorkerPool::setupFailed, [&](const QString& message) { failure = message; });
    QObject::connect(&pool, &WorkerPool::finished, &loop, &QEventLoop::quit);
    pool.run(textures({8}));
    if (pool.isRunning())
        loop.exec();
    EXPECT_TRUE(failure.contains("no-such-worker")) << failure.toStdString();
}

}  // namespace
}  // namespace batch

namespace batch {
namespace {

Link flashingGlow(bool flash)
{
    return {"Glow", "GlowPlugin.Glow", {{"Flash", flash}, {"Color", std::int32_t{0x0000FFFF}}, {"Opacity", std::int32_t{50}}, {"Length", std::int32_t{5}}}};
}

TEST_F(WorkerPoolTest, AFlashingGlowIsWrittenAsItsFourPhasesAsFramesOrAStrip)
{
    registerComponents();
    drawTexture(folder.filePath("in.png"), 20, 16);
    const std::string source = folder.filePath("in.png").toStdString();
    const auto run = [&](bool flash, FlashFrames frames, const QString& output) {
        Chain chain{{flashingGlow(flash)}};
        chain.flashFrames = frames;
        ChainRunner(chain).run(source, folder.filePath(output).toStdString());
    };
    run(true, FlashFrames::None, "plain.png");
    run(true, FlashFrames::Separate, "frames.png");
    run(true, FlashFrames::Strip, "strip.png");
    run(false, FlashFrames::Separate, "still.png");

    EXPECT_EQ(QString::fromStdString(ChainRunner::framePath("/a.b/c.png", 2)), "/a.b/c_2.png");
    EXPECT_EQ(QString::fromStdString(ChainRunner::framePath("/a.b/c", 3)), "/a.b/c_3");
    // Without the flash option nothing changes: one picture under its own name.
    EXPECT_TRUE(QFile::exists(folder.filePath("still.png")));
    EXPECT_FALSE(QFile::exists(folder.filePath("still_0.png")));
    EXPECT_FALSE(QFile::exists(folder.filePath("frames.png")));

    QImage frames[4];
    for (int phase = 0; phase < 4; ++phase)
        frames[phase] = QImage(folder.filePath(QStringLiteral("frames_%1.png").arg(phase))).convertToFormat(QImage::Format_ARGB32);
    // Phase 0 is the picture a flashing glow gives today; 2 comes back to it; 1 is stronger and 3 weaker.
    EXPECT_EQ(bytesOf(folder.filePath("frames_0.png")), bytesOf(folder.filePath("plain.png")));
    EXPECT_EQ(frames[2], frames[0]);
    EXPECT_NE(frames[1], frames[0]);
    EXPECT_NE(frames[3], frames[0]);
    EXPECT_NE(frames[3], frames[1]);

    const QImage strip = QImage(folder.filePath("strip.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(strip.size(), QSize(4 * frames[0].width(), frames[0].height()));
    for (int phase = 0; phase < 4; ++phase)
        EXPECT_EQ(strip.copy(phase * frames[0].width(), 0, frames[0].width(), frames[0].height()), frames[phase]) << phase;
}

}  // namespace
}  // namespace batch
