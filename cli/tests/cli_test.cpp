/*
 * Drives the texmill-batch executable end to end as a child process and checks its exit codes,
 * standard error text, written files and JSON reports. Each test gets a fresh temporary root
 * holding copies of the Glow, Trap and Stroke plug-ins, textures it draws itself, and chain files
 * written with batch::writeChainFile. Trap's parameters name image widths at which a worker
 * crashes, hangs, fails or slows, so textures are sized to set those off. batch runs the program
 * to completion, while start hands back the running process for tests that signal it mid-run.
 */
#include "batch/chain_file.h"
#include "batch/chain_runner.h"

#include "automation/server.h"
#include "automation/testing/private_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the program did not end normally, for example when a signal killed it.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty bytes, so comparisons against it simply fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `folder` by its relative path, with its bytes; hidden files left out.
std::map<QString, QByteArray> contentsOf(const QString& folder)
{
    std::map<QString, QByteArray> contents;
    // Filtering on QDir::Files without QDir::Hidden is what leaves out hidden files such as the
    // journal.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents[QDir(folder).relativeFilePath(path)] = bytesOf(path);
    }
    return contents;
}

// Missing or unparsable JSON yields an empty object, so its fields then read as zero or false.
QJsonObject reportOf(const QString& path) { return QJsonDocument::fromJson(bytesOf(path)).object(); }

// A test's own plug-in folder (copies of Glow, Stroke and the trap plug-in: Glow writes a trace file
// beside its library), the engine registered in the test program's private registry, and
// textures with noise and soft edges, as real ones have.
class CliTest : public ::testing::Test {
protected:
    CliTest()
    {
        // The static makes the registration happen once across all tests, while every test still
        // checks its stored result.
        static const bool engineRegistered = automation::RegisterServer(ENGINE_LIBRARY) == 4;
        EXPECT_TRUE(engineRegistered);
        for (const auto& [name, from] : {std::pair{"Glow", GLOW_PLUGIN_DIR}, std::pair{"Trap", TRAP_PLUGIN_DIR},
                                         std::pair{"Stroke", STROKE_PLUGIN_DIR}}) {
            // Each test copies the plug-ins into its own folder, so Glow's trace file lands there
            // and not beside the shared build.
            const fs::path to = fs::path(plugins().toStdString()) / name;
            fs::create_directories(to);
            for (const auto& file : fs::directory_iterator(from))
                if (file.path().filename() != "text1.txt")
                    fs::copy_file(file.path(), to / file.path().filename());
        }
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString plugins() const { return root.filePath("plug-ins"); }

    void texture(const QString& relative, int width, int height = 12) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 120, 40));
        // The ellipse is inset and antialiased, leaving a fully transparent margin and partly
        // transparent edge pixels.
        painter.drawEllipse(QRectF(1.5, 1.5, width - 3, height - 3));
        painter.end();
        // Seeded from the size, so a texture of a given size has the same bytes in every run,
        // which the byte-for-byte comparisons between runs rely on.
        QRandomGenerator noise(static_cast<quint32>(width * 31 + height));
        // Only fully opaque pixels at least two in from the border get random red, so the soft
        // edge stays as drawn.
        for (int y = 2; y < height - 2; ++y)
            for (int x = 2; x < width - 2; ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    image.setPixel(x, y, qRgba(static_cast<int>(noise.bounded(256)), 120, 40, 255));
        ASSERT_TRUE(image.save(path(relative), "PNG"));
    }

    QString chainFile(const batch::Chain& chain, const QString& name = "chain.json") const
    {
        batch::writeChainFile(path(name), chain);
        return path(name);
    }

    QProcess* start(QStringList arguments) const
    {
        // Every run points at this test's plug-in copies; prepending them lets each test pass only
        // its own options.
        arguments.prepend(plugins());
        arguments.prepend("--plug-ins");
        // The caller owns the process; batch wraps it in a unique_ptr.
        auto* process = new QProcess;
        process->start(BATCH_PROGRAM, arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    Outcome batch(const QStringList& arguments) const
    {
        std::unique_ptr<QProcess> process(start(arguments));
        // Waits up to two minutes; on a timeout the expectation fails and whatever output was read
        // so far is returned.
        EXPECT_TRUE(process->waitForFinished(120000));
        return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                QString::fromUtf8(process->readAllStandardOutput()), QString::fromUtf8(process->readAllStandardError())};
    }

    QTemporaryDir root;
};

batch::Link glow(std::int32_t opacity = 60)
{
    // Color 0x0000FFFF is #FFFF00 in the plug-ins' 0x00BBGGRR layout, which is why the
    // command-line test sets Color=#FFFF00; Flash comes first, which the frames test relies on.
    return {"Glow", "GlowPlugin.Glow",
            {{"Flash", false}, {"Color", std::int32_t{0x0000FFFF}}, {"Opacity", opacity}, {"Length", std::int32_t{5}}}};
}

batch::Link trap(std::int32_t crash, std::int32_t hang, std::int32_t fail, std::int32_t slow = -1)
{
    // A width of -1 matches no texture, so that trap never fires; slow defaults to it.
    return {"Trap", "TrapPlugin.Trap", {{"CrashOnWidth", crash}, {"HangOnWidth", hang}, {"FailOnWidth", fail}, {"SlowOnWidth", slow}}};
}

TEST_F(CliTest, AChainFileAndTheSameLinksOnTheCommandLineWriteWhatTheEnginesStepsWrite)
{
    for (const int width : {16, 24, 31})
        texture(QStringLiteral("in/w%1.png").arg(width), width);
    // Two Glow links, the second at opacity 40, so the command-line form must build both, in
    // order.
    const QString chain = chainFile({{glow(), glow(40)}});

    const Outcome fromFile = batch({"-q", "-c", chain, path("in"), path("out-file")});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
    // Mixes spaced and "=" option forms, a lower-case key and a lower-case colour, and sets
    // parameters in a different order from the chain file. The second link omits Flash, so it
    // relies on the packed default matching the file's false.
    const Outcome fromLinks = batch({"-q", "--link", "Glow", "--set", "Opacity=60", "--set", "Color=#FFFF00", "--set", "Length=5",
                                     "--set", "Flash=false", "--link=Glow", "--set=Opacity=40", "--set", "color=#ffff00",
                                     "--set", "Length=5", path("in"), path("out-links")});
    ASSERT_EQ(fromLinks.exitCode, 0) << fromLinks.err.toStdString();

    const auto written = contentsOf(path("out-file"));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written, contentsOf(path("out-links")));
    // Registers Glow in this process so ChainRunner can run the same chain here, giving reference
    // bytes for each output.
    automation::RegisterServer((fs::path(plugins().toStdString()) / "Glow" / "Glow.dll").string());
    batch::ChainRunner inProcess(batch::readChainFile(chain));
    for (const auto& [name, bytes] : written) {
        // Each output is regenerated into expected.png and compared, so both worker runs must
        // match the in-process engine exactly.
        inProcess.run(path("in/" + name).toStdString(), path("expected.png").toStdString());
        EXPECT_EQ(bytes, bytesOf(path("expected.png"))) << name.toStdString();
    }
}

TEST_F(CliTest, ALinkWithoutValuesTakesWhatItsControlPacksAndAnUnknownKeyIsRefused)
{
    texture("in/a.png", 8);
    // With no --set at all, Trap's packed defaults are used and the file is processed.
    const Outcome plain = batch({"-q", "--link", "Trap", path("in"), path("out")});
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("out/a.png")));

    const Outcome misspelt = batch({"--link", "Trap", "--set", "CrashOnWidht=8", path("in"), path("out2")});
    EXPECT_EQ(misspelt.exitCode, 2);
    EXPECT_TRUE(misspelt.err.contains("插件“Trap”没有参数“CrashOnWidht”")) << misspelt.err.toStdString();
    // A refused key ends the command before the output folder is even created.
    EXPECT_FALSE(QFile::exists(path("out2")));
}

// The plug-in's own parameter table decides, in the command itself: the message names the
// plug-in, the key and what the value must be, and no worker is started.
TEST_F(CliTest, ASetValueOutsideThePluginsTableIsRefusedBeforeAnyFileIsTouched)
{
    texture("in/a.png", 8);
    const struct {
        QStringList link;
        const char* message;
    } cases[] = {
        {{"--link", "Glow", "--set", "Opacity=150"}, "插件“Glow”的参数“Opacity”为 150，必须在 0 到 100 之间"},
        {{"--link", "Glow", "--set", "length=-1"}, "插件“Glow”的参数“Length”为 -1，必须在 0 到 250 之间"},
        {{"--link", "Glow", "--set", "Length=5.5"}, "插件“Glow”的参数“Length”应为 0 到 250 之间的整数，而不是“5.5”"},
        {{"--link", "Glow", "--set", "Opacity=half"}, "插件“Glow”的参数“Opacity”应为 0 到 100 之间的整数，而不是“half”"},
        {{"--link", "Glow", "--set", "Flash=1"}, "插件“Glow”的参数“Flash”应为 true 或 false，而不是“1”"},
        {{"--link", "Glow", "--set", "Color=#FFD70"}, "插件“Glow”的参数“Color”应为 #RRGGBB 形式的颜色或 0 到 16777215 之间的整数"},
        {{"--link", "Glow", "--link", "Stroke", "--set", "Position=3"}, "插件“Stroke”的参数“Position”为 3，必须在 0 到 2 之间"},
    };
    // Every case reuses the same output path; the path never existing proves that no worker wrote
    // anything.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome run = batch(QStringList(c.link) << path("in") << path("out"));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out")));
    }

    // At the ends of its ranges Glow runs, and a plug-in without a table is left to check its own.
    const Outcome edges = batch({"-q", "--link", "Glow", "--set", "Opacity=100", "--set", "Length=0", "--set",
                                 "Color=#FFFFFF", "--link", "Trap", "--set", "CrashOnWidth=-5", path("in"), path("out")});
    EXPECT_EQ(edges.exitCode, 0) << edges.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("out/a.png")));
}

TEST_F(CliTest, AFailingFileEndsTheRunOnlyWithFailFast)
{
    // The file after the failing one is slow, so that the stop reaches the worker while the
    // files behind it are still waiting.
    const int widths[] = {8, 11, 9, 12, 10, 13};
    for (int i = 0; i < 6; ++i)
        texture(QStringLiteral("in/t%1.png").arg(i), widths[i]);
    // Width 11 (t1) is refused, and width 9 (t2, right after it) is slow.
    const QString chain = chainFile({{trap(-1, -1, 11, 9)}});

    // With one worker the order is fixed; without --fail-fast the other five files are written and
    // the exit code is 1.
    const Outcome keepGoing = batch({"-q", "-j", "1", "-c", chain, "--report", path("keep.json"), path("in"), path("keep")});
    EXPECT_EQ(keepGoing.exitCode, 1);
    EXPECT_TRUE(keepGoing.err.contains(path("in/t1.png") + "：宽度为 11 的图片被拒绝")) << keepGoing.err.toStdString();
    EXPECT_EQ(contentsOf(path("keep")).size(), 5u);

    const Outcome failFast = batch({"-q", "-j", "1", "--fail-fast", "-c", chain, "--report", path("fast.json"), path("in"), path("fast")});
    EXPECT_EQ(failFast.exitCode, 1);
    const QJsonObject summary = reportOf(path("fast.json")).value("summary").toObject();
    // The worker was sent the small files ahead: the one it began as it answered the failure
    // may finish, and none after it starts.
    const int done = summary.value("done").toInt();
    EXPECT_TRUE(done == 1 || done == 2) << done;
    EXPECT_EQ(contentsOf(path("fast")).size(), static_cast<std::size_t>(done));
    EXPECT_EQ(summary.value("failed").toInt(), 1);
    // done, the one failure and notRun together account for all six files.
    EXPECT_EQ(summary.value("notRun").toInt(), 5 - done);
}

TEST_F(CliTest, ACrashAndAHangAreReportedWithTheirReasonsAndTheRunGoesOn)
{
    // Widths 13 and 17 make t1 crash and t3 hang, and the two-second timeout ends the hang.
    const int widths[] = {8, 13, 9, 17, 10};
    for (int i = 0; i < 5; ++i)
        texture(QStringLiteral("in/t%1.png").arg(i), widths[i]);
    const Outcome run = batch({"-q", "-j", "2", "--timeout", "2", "-c", chainFile({{trap(13, 17, -1)}}), "--report",
                               path("report.json"), path("in"), path("out")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();

    const QJsonObject report = reportOf(path("report.json"));
    EXPECT_EQ(report.value("format").toString(), "texmill-batch-report");
    const QJsonArray files = report.value("files").toArray();
    ASSERT_EQ(files.size(), 5);
    const struct {
        const char* status;
        const char* reason;
    } expected[] = {{"done", ""}, {"failed", "工作进程崩溃（信号 11）"}, {"done", ""}, {"failed", "超时"}, {"done", ""}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject file = files[i].toObject();
        // Files are reported in input order, whichever of the two workers finished first.
        EXPECT_EQ(file.value("source").toString(), path(QStringLiteral("in/t%1.png").arg(i)));
        EXPECT_EQ(file.value("status").toString(), expected[i].status);
        EXPECT_EQ(file.value("reason").toString(), QString::fromUtf8(expected[i].reason));
        EXPECT_TRUE(file.contains("seconds"));
        // Only done files report bytes above zero, and only failed ones carry an errorNumber.
        EXPECT_EQ(file.value("bytes").toInteger() > 0, QString(expected[i].status) == "done");
        EXPECT_EQ(file.contains("errorNumber"), QString(expected[i].status) == "failed");
    }
    const QJsonObject summary = report.value("summary").toObject();
    EXPECT_EQ(summary.value("total").toInt(), 5);
    EXPECT_EQ(summary.value("done").toInt(), 3);
    EXPECT_EQ(summary.value("failed").toInt(), 2);
    EXPECT_FALSE(summary.value("interrupted").toBool());
    // Peak memory is reported separately for the main process and for the workers, and both must
    // be non-zero.
    const QJsonObject memory = summary.value("peakMemoryKib").toObject();
    EXPECT_GT(memory.value("main").toInteger(), 0);
    EXPECT_GT(memory.value("worker").toInteger(), 0);
}

TEST_F(CliTest, ExistingOutputsAreOverwrittenSkippedOrRefused)
{
    texture("in/a.png", 8);
    texture("in/b.png", 9);
    const QString chain = chainFile({{glow()}});
    // Each mode meets an old b.png: overwrite replaces it, skip keeps it and still writes a.png,
    // and error exits with 2 before writing either.
    const struct {
        const char* mode;
        int exitCode;
        bool oldKept;
        bool aWritten;
    } cases[] = {{"overwrite", 0, false, true}, {"skip", 0, true, true}, {"error", 2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString out = path(QStringLiteral("out-%1").arg(c.mode));
        QDir().mkpath(out);
        QFile old(out + "/b.png");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        const Outcome run = batch({"-q", "--existing", c.mode, "-c", chain, path("in"), out});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(bytesOf(out + "/b.png") == "old", c.oldKept);
        EXPECT_EQ(QFile::exists(out + "/a.png"), c.aWritten);
    }
}

TEST_F(CliTest, AResumedRunAfterAKillEndsAsAnUninterruptedOne)
{
    for (int i = 0; i < 8; ++i)
        texture(QStringLiteral("in/t%1.png").arg(i), 8, 8 + i);
    // Trap slows width 8, which every texture here has, so each file takes long enough for the
    // kill to land mid-run.
    const QString chain = chainFile({{trap(-1, -1, -1, 8), glow()}});
    // An uninterrupted run into another folder gives the reference output.
    ASSERT_EQ(batch({"-q", "-c", chain, path("in"), path("whole")}).exitCode, 0);

    std::unique_ptr<QProcess> killed(start({"-q", "-j", "1", "-c", chain, path("in"), path("out")}));
    const QString journal = path("out/.texmill-batch.journal");
    // Polls up to 600 times, 20 ms apart, until the journal holds two lines, then kills the
    // program without warning.
    for (int wait = 0; wait < 600 && bytesOf(journal).count('\n') < 2; ++wait)
        QThread::msleep(20);
    ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
    killed->waitForFinished();
    const auto partial = contentsOf(path("out"));
    // The kill must land after two outputs and before the last one, or resuming would prove
    // nothing.
    ASSERT_GE(partial.size(), 2u);
    ASSERT_LT(partial.size(), 8u);

    const Outcome resumed = batch({"-q", "--resume", "-c", chain, "--report", path("report.json"), path("in"), path("out")});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    EXPECT_EQ(contentsOf(path("out")), contentsOf(path("whole")));
    const QJsonObject summary = reportOf(path("report.json")).value("summary").toObject();
    EXPECT_GE(summary.value("skipped").toInt(), 2);
    // Files finished before the kill are skipped rather than redone, and with the done ones they
    // account for all eight.
    EXPECT_EQ(summary.value("done").toInt() + summary.value("skipped").toInt(), 8);
    // Nothing of ours is left beside the outputs but the journal.
    EXPECT_EQ(QDir(path("out")).entryList({".*"}, QDir::Hidden | QDir::Files), QStringList{".texmill-batch.journal"});

    // A different chain does not count as done.
    const Outcome otherChain = batch({"-q", "--resume", "-c", chainFile({{glow(30)}}, "other.json"), "--report", path("other.json"),
                                      path("in"), path("out")});
    // Under another chain the journal's entries do not count, so all eight are processed again.
    EXPECT_EQ(reportOf(path("other.json")).value("summary").toObject().value("done").toInt(), 8);
}

// A flashing glow written as NAME_0.png … NAME_3.png: a file counts as done, for skipping and
// for resuming, only while all four of its frames are there.
TEST_F(CliTest, SeparateFramesCountAsDoneOnlyWhenAllFourAreThere)
{
    texture("in/a.png", 8);
    texture("in/b.png", 9);
    batch::Link flashing = glow();
    // parameters[0] is Flash in glow()'s list.
    flashing.parameters[0].value = true;
    batch::Chain frames{{flashing}};
    frames.flashFrames = batch::FlashFrames::Separate;
    const QString chain = chainFile(frames);
    const auto summaryOf = [&](const QString& report) { return reportOf(path(report)).value("summary").toObject(); };

    ASSERT_EQ(batch({"-q", "-c", chain, path("in"), path("out")}).exitCode, 0);
    const auto whole = contentsOf(path("out"));
    // Two inputs, four frames each.
    ASSERT_EQ(whole.size(), 8u);
    const auto runAgain = [&](const QString& how, const QString& report) {
        EXPECT_EQ(batch({"-q", how, "-c", chain, "--report", path(report), path("in"), path("out")}).exitCode, 0);
        EXPECT_EQ(contentsOf(path("out")), whole);
        return std::pair{summaryOf(report).value("done").toInt(), summaryOf(report).value("skipped").toInt()};
    };

    // One frame gone: that file runs again, resumed or skipping what exists.
    ASSERT_TRUE(QFile::remove(path("out/a_2.png")));
    // The pair is (done, skipped): only a is redone and b is skipped.
    EXPECT_EQ(runAgain("--resume", "resume.json"), (std::pair{1, 1}));
    // The report counts the bytes of all four.
    qint64 frameBytes = 0;
    for (int phase = 0; phase < 4; ++phase)
        frameBytes += QFileInfo(path(QStringLiteral("out/a_%1.png").arg(phase))).size();
    EXPECT_EQ(summaryOf("resume.json").value("bytes").toInteger(), frameBytes);
    // With nothing missing, a second resume skips both.
    EXPECT_EQ(runAgain("--resume", "resume-again.json"), (std::pair{0, 2}));
    ASSERT_TRUE(QFile::remove(path("out/a_2.png")));
    EXPECT_EQ(runAgain("--existing=skip", "skip.json"), (std::pair{1, 1}));
    EXPECT_EQ(runAgain("--existing=skip", "skip-again.json"), (std::pair{0, 2}));

    // A frame that would be replaced is refused by --existing error.
    for (const int phase : {0, 2, 3}) {
        // Leaves only a_1.png, so error mode meets exactly one existing frame and must name it.
        ASSERT_TRUE(QFile::remove(path(QStringLiteral("out/a_%1.png").arg(phase))));
    }
    const Outcome refused = batch({"-q", "--existing", "error", "-c", chain, path("in"), path("out")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("a_1.png")) << refused.err.toStdString();
}

TEST_F(CliTest, ShardsTogetherWriteWhatOneRunWrites)
{
    for (int i = 0; i < 12; ++i)
        texture(QStringLiteral("in/t%1.png").arg(i), 8 + i);
    const QString chain = chainFile({{glow()}});
    ASSERT_EQ(batch({"-q", "-c", chain, path("in"), path("one")}).exitCode, 0);
    // Runs of shards 0/3, 1/3 and 2/3 write into one folder, and together they must match the
    // single run byte for byte.
    for (int shard = 0; shard < 3; ++shard)
        ASSERT_EQ(batch({"-q", "--shard", QStringLiteral("%1/3").arg(shard), "-c", chain, path("in"), path("shared")}).exitCode, 0);
    EXPECT_EQ(contentsOf(path("shared")), contentsOf(path("one")));
}

TEST_F(CliTest, JunkIsReportedSkippedAndNeverReachesTheEngine)
{
    texture("in/good.png", 9);
    // A GIF signature under a .png name, an empty file, and a "._" file that carries a real PNG
    // signature; each is skipped with its own reason.
    for (const auto& [name, bytes] : {std::pair{"in/fake.png", QByteArray("GIF89a")}, std::pair{"in/empty.png", QByteArray()},
                                     std::pair{"in/._good.png", QByteArray("\x89PNG\r\n\x1a\n", 8)}}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // -v makes skips print to standard output, where the reasons are looked for.
    const Outcome run = batch({"-v", "-c", chainFile({{glow()}}), "--report", path("report.json"), path("in"), path("out")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char* reason : {"不是 PNG 文件", "空文件", "资源分支文件"})
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(reason))) << run.out.toStdString();
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files), QStringList{"good.png"});
    EXPECT_EQ(reportOf(path("report.json")).value("summary").toObject().value("skipped").toInt(), 3);
}

// A PNG cut short passes the plan's signature check and fails in the engine, whose error names
// the file: standard error names it once, not twice.
TEST_F(CliTest, APngCutShortFailsWithTheEnginesReasonNamingTheFileOnce)
{
    texture("in/whole.png", 9);
    const QByteArray whole = [&] {
        QFile file(path("in/whole.png"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QFile cut(path("in/cut.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Half the file keeps a valid signature but cuts off the image data.
    cut.write(whole.left(whole.size() / 2));
    cut.close();
    const Outcome run = batch({"-q", "-c", chainFile({{glow()}}), path("in"), path("out")});
    EXPECT_EQ(run.exitCode, 1);
    // The engine's reason already names the file, so the display must not put the name in front
    // again.
    EXPECT_EQ(run.err.count(path("in/cut.png")), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("PNG 文件不完整")) << run.err.toStdString();
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files), QStringList{"whole.png"});
}

// A report into a folder that is not there is refused before the run; one that fails at the
// end (a full device) makes the run no success; a pipe or a device is written into, never
// replaced by a file.
TEST_F(CliTest, AReportGoesWhereItIsAskedOrTheRunSaysItDidNot)
{
    texture("in/a.png", 9);
    const QString chain = chainFile({{glow()}});

    const Outcome missing = batch({"-q", "-c", chain, "--report", path("nowhere/r.json"), path("in"), path("out1")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("无法写入报告")) << missing.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out1")));

    // The superuser gets a full device of the test's own (a rename over it would do no harm to
    // the system's); anyone else may use the system's, which they cannot replace.
    const QByteArray full = QFile::encodeName(path("full"));
    if (::mknod(full.constData(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        ASSERT_TRUE(QFile::link("/dev/full", path("full")));
    }
    const Outcome fullDevice = batch({"-q", "-c", chain, "--report", path("full"), path("in"), path("out2")});
    // The output is still written, but a report that cannot be written makes the exit code 1.
    EXPECT_EQ(fullDevice.exitCode, 1);
    EXPECT_TRUE(fullDevice.err.contains("无法写入报告")) << fullDevice.err.toStdString();
    EXPECT_EQ(contentsOf(path("out2")).size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(full.constData(), &info), 0);
    // Still a character device, so the report was written into it and not renamed over it.
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    const QByteArray pipe = QFile::encodeName(path("pipe"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    QByteArray received;
    // A fifo blocks its writer until someone reads it, so the reader thread must be running before
    // the program writes its report.
    std::thread reader([&] { received = bytesOf(path("pipe")); });
    const Outcome piped = batch({"-q", "-c", chain, "--report", path("pipe"), path("in"), path("out3")});
    reader.join();
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(received).object().value("summary").toObject().value("done").toInt(), 1);
    ASSERT_EQ(::stat(pipe.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(CliTest, WhatCannotRunIsRefusedBeforeAnyFileIsTouched)
{
    texture("in/a.png", 8);
    const QByteArray source = bytesOf(path("in/a.png"));
    QFile broken(path("broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A well-formed chain file whose version 7 is refused; the message gives the version's line,
    // the third.
    broken.write("{\n \"format\": \"texmill-chain\",\n \"version\": 7,\n \"links\": []\n}\n");
    broken.close();
    const QString glowChain = chainFile({{glow()}});
    // The last case builds its chain file directly, so the out-of-range opacity never passes
    // through --set checking, yet it is still refused with exit code 2.
    const struct {
        const char* what;
        QStringList arguments;
        const char* message;
    } cases[] = {
        {"no arguments", {}, "需要给出输入"},
        {"an unknown option", {"--frobnicate", path("in"), path("out")}, "frobnicate"},
        {"no chain", {path("in"), path("out")}, "需要处理链"},
        {"a bad shard", {"--shard", "3/3", "-c", glowChain, path("in"), path("out")}, "--shard"},
        {"a chain of another version", {"-c", path("broken.json"), path("in"), path("out")}, "第 3 行：不支持的版本 7"},
        {"a plug-in not installed", {"--link", "Sparkle", path("in"), path("out")}, "插件“Sparkle”没有安装"},
        {"the input folder as output", {"-c", glowChain, path("in"), path("in")}, "覆盖源文件"},
        {"an opacity Glow refuses", {"-c", chainFile({{glow(250)}}, "bad-opacity.json"), path("in"), path("out")}, "Opacity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = batch(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_EQ(bytesOf(path("in/a.png")), source);
        // No case may change the input or leave a hidden journal beside it.
        EXPECT_EQ(QDir(path("in")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.png"});
        EXPECT_TRUE(contentsOf(path("out")).empty());
    }
}

// A registry without the engine, and one that does not parse (left as it is): one line each,
// not a failure to register for every plug-in.
TEST_F(CliTest, AnUnregisteredEngineOrAnUnreadableRegistryIsOneClearLine)
{
    texture("in/a.png", 8);
    const QString chain = chainFile({{glow()}});
    QFile corrupt(path("corrupt.reg"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("not a registry {{{\n");
    corrupt.close();
    const struct {
        const char* registry;
        const char* message;
    } cases[] = {
        {"empty.reg", "texmill-batch: 图像引擎没有注册或无法启动"},
        {"corrupt.reg", "texmill-batch: 无法读取注册表：无效的文件格式"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registry);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // TEXMILL_REGISTRY points the program at a registry file; empty.reg is never created,
        // while corrupt.reg holds text that is no registry.
        environment.insert("TEXMILL_REGISTRY", path(c.registry));
        process.setProcessEnvironment(environment);
        process.start(BATCH_PROGRAM, {"--plug-ins", plugins(), "-c", chain, path("in"), path("out")});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 2);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QString::fromUtf8(c.message))) << err.toStdString();
        // Exactly one line on standard error, not one for each plug-in.
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("out")));
    }
    // The unreadable registry is left byte for byte as it was.
    EXPECT_EQ(bytesOf(path("corrupt.reg")), "not a registry {{{\n");
}

TEST_F(CliTest, AnInterruptLetsTheFileInProgressFinishAndWritesTheReport)
{
    for (int i = 0; i < 10; ++i)
        texture(QStringLiteral("in/t%1.png").arg(i), 8, 8 + i);
    std::unique_ptr<QProcess> run(start({"-q", "-j", "1", "-c", chainFile({{trap(-1, -1, -1, 8)}}), "--report", path("report.json"),
                                         path("in"), path("out")}));
    const QString journal = path("out/.texmill-batch.journal");
    // Waits for the first journal line, then sends SIGINT, which the program catches, unlike
    // SIGKILL.
    for (int wait = 0; wait < 600 && bytesOf(journal).count('\n') < 1; ++wait)
        QThread::msleep(20);
    ::kill(static_cast<pid_t>(run->processId()), SIGINT);
    ASSERT_TRUE(run->waitForFinished(30000));
    // Exit code 130 marks the interrupted run; the file in progress finishes and counts as done,
    // not failed.
    EXPECT_EQ(run->exitCode(), 130);
    const QJsonObject summary = reportOf(path("report.json")).value("summary").toObject();
    EXPECT_TRUE(summary.value("interrupted").toBool());
    EXPECT_GE(summary.value("done").toInt(), 1);
    EXPECT_GT(summary.value("notRun").toInt(), 0);
    // Every output present belongs to a done file, so nothing half-written is left.
    EXPECT_EQ(static_cast<int>(contentsOf(path("out")).size()), summary.value("done").toInt());
    EXPECT_EQ(summary.value("failed").toInt(), 0);
}

TEST_F(CliTest, EdgePaddingFromTheFlagOrTheChainColoursTheTransparentMargin)
{
    texture("in/a.png", 24);
    ASSERT_EQ(batch({"-q", "-c", chainFile({{glow()}}), path("in"), path("plain")}).exitCode, 0);
    ASSERT_EQ(batch({"-q", "--edge-padding", "-c", chainFile({{glow()}}), path("in"), path("flag")}).exitCode, 0);
    batch::Chain padded{{glow()}};
    padded.edgePadding = true;
    ASSERT_EQ(batch({"-q", "-c", chainFile(padded, "padded.json"), path("in"), path("chain")}).exitCode, 0);

    const QImage plain(path("plain/a.png")), flag(path("flag/a.png"));
    // The corner is beyond the glow's reach: transparent either way, white only without padding.
    EXPECT_EQ(plain.pixel(0, 0), qRgba(255, 255, 255, 0));
    EXPECT_EQ(qAlpha(flag.pixel(0, 0)), 0);
    EXPECT_NE(flag.pixel(0, 0), plain.pixel(0, 0));
    // The --edge-padding flag and edgePadding in the chain file must give identical bytes.
    EXPECT_EQ(bytesOf(path("flag/a.png")), bytesOf(path("chain/a.png")));
}

TEST_F(CliTest, ADryRunPrintsThePlanAndTouchesNothing)
{
    texture("in/a.png", 8);
    texture("in/sub/b.png", 9);
    // -r takes in/sub as well, and the plan shows it by its relative path.
    const Outcome run = batch({"--dry-run", "-r", "-c", chainFile({{glow()}}), path("in"), path("out")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("sub/b.png")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("共 2 个文件，处理 2 个，跳过 0 个")) << run.out.toStdString();
    // A dry run does not even create the output folder.
    EXPECT_FALSE(QFile::exists(path("out")));
}

}  // namespace
