#include "batch_command.h"

#include "interrupts.h"
#include "link_chain.h"
#include "progress_display.h"

#include "batch/chain_file.h"
#include "batch/chain_runner.h"
#include "batch/journal.h"
#include "batch/plugin_folder.h"
#include "batch/report.h"
#include "batch/worker_pool.h"

#include "automation/error.h"
#include "automation/registry.h"
#include "automation/server.h"
#include "base/installation_layout.h"
#include "base/system_error_text.h"
#include "base/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <future>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace cli {

namespace {

// How long files in progress may take to finish after an interrupt before they are ended.
constexpr int interruptGraceMs = 10000;

class SetupFailure : public std::runtime_error {
public:
    explicit SetupFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

void printError(const QString& message)
{
    std::fprintf(stderr, "texmill-batch: %s\n", message.toUtf8().constData());
}

// The folder with texmill-worker and plug-ins/: beside the program in the build tree, among the
// installed parts otherwise.
QString programFolder() { return QString::fromStdString(base::runningInstallationLayout().partsFolder.string()); }

qint64 peakMemoryKib()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Registers the installed plug-ins as the window does at start, and makes sure each link's
// plug-in is among those that registered. A registry that cannot be read is said as such, in
// one line, rather than as every plug-in's failure to register.
void registerPlugins(const QString& folder, const QStringList& needed, bool verbose)
{
    try {
        automation::registry::read();
    } catch (const automation::Error& error) {
        throw SetupFailure(QStringLiteral("无法读取注册表：%1").arg(QString::fromStdString(error.description())));
    }
    const std::vector<batch::InstalledPlugin> installed = batch::registerInstalledPlugins(folder);
    for (const batch::InstalledPlugin& plugin : installed)
        if (verbose || (!plugin.registered && needed.contains(plugin.name)))
            std::fprintf(stderr, "texmill-batch: 插件(%s)%s\n", plugin.name.toUtf8().constData(),
                         plugin.registered ? "加载成功" : "加载失败");
    for (const QString& name : needed) {
        const auto found = std::find_if(installed.begin(), installed.end(), [&](const auto& p) { return p.name == name; });
        if (found == installed.end())
            throw SetupFailure(QStringLiteral("插件“%1”没有安装在“%2”中").arg(name, folder));
        if (!found->registered)
            throw SetupFailure(QStringLiteral("插件“%1”无法注册（结果 %2）").arg(name).arg(found->result));
    }
}

// The engine must answer as the window checks it: its application and its PNG save options.
void checkEngine()
{
    try {
        automation::createObject("Photoshop.Application");
        automation::createObject("Photoshop.PNGSaveOptions");
    } catch (const automation::Error& error) {
        throw SetupFailure(QStringLiteral("图像引擎没有注册或无法启动：%1").arg(QString::fromStdString(error.description())));
    }
}

// The plug-ins a run needs: those of the chain read from its file, or of the --link options.
QStringList pluginsOf(const batch::Chain* chainFromFile, const CommandLine& line)
{
    QStringList names;
    if (chainFromFile) {
        for (const batch::Link& link : chainFromFile->links)
            names.append(QString::fromStdString(link.plugin));
    } else {
        for (const LinkArgument& link : line.links)
            names.append(link.plugin);
    }
    names.removeDuplicates();
    return names;
}

// The chain with what the command line says over it.
batch::Chain completed(batch::Chain chain, const CommandLine& line)
{
    chain.edgePadding = chain.edgePadding || line.edgePadding;
    if (line.flashFrames)
        chain.flashFrames = *line.flashFrames;
    if (chain.links.empty())
        throw SetupFailure(QStringLiteral("处理链中没有环节"));
    return chain;
}

void printPlan(const batch::Plan& plan)
{
    for (const batch::PlannedFile& file : plan.files) {
        const QString text = file.runs() ? QStringLiteral("处理 %1 → %2\n").arg(file.source, file.output)
                                         : QStringLiteral("跳过 %1（%2）\n").arg(file.source, file.skipReason);
        std::fputs(text.toUtf8().constData(), stdout);
    }
    std::printf("%s\n", QStringLiteral("共 %1 个文件，处理 %2 个，跳过 %3 个")
                            .arg(plan.files.size())
                            .arg(plan.runCount())
                            .arg(static_cast<int>(plan.files.size()) - plan.runCount())
                            .toUtf8()
                            .constData());
}

QString cannotWriteReport(const QString& path, int error)
{
    return QStringLiteral("无法写入报告“%1”（%2）").arg(path, QString::fromStdString(base::systemErrorText(error)));
}

// A report that cannot go where it was asked to is known before any file is touched, as far as
// its folder goes: a run whose report is lost at its end would look like a success.
void checkReportFolder(const QString& path)
{
    const QFileInfo report(path);
    const QFileInfo folder(report.absolutePath());
    if (!folder.exists())
        throw SetupFailure(cannotWriteReport(path, ENOENT));
    if (!folder.isDir())
        throw SetupFailure(cannotWriteReport(path, ENOTDIR));
    if (report.isDir())
        throw SetupFailure(cannotWriteReport(path, EISDIR));
}

bool writeReport(const QString& path, const QByteArray& json)
{
    const int error = base::saveWholeFile(path, json);
    if (error != 0)
        printError(cannotWriteReport(path, error));
    return error == 0;
}

// One run of the command: its plan is made on a thread of its own from the start, while the
// plug-ins register and the workers set the chain up; a run of many small textures waits for
// each of them.
class Run {
public:
    Run(const CommandLine& line, batch::Chain chain)
        : line_(line),
          chain_(std::move(chain)),
          journal_(QDir(line_.outputFolder).absolutePath(), line_.shard, chain_),
          plan_(std::async(std::launch::async, [this] { return makePlan(); }))
    {
    }

    const batch::Chain& chain() const { return chain_; }

    // Once the chain's plug-ins are registered and the engine answers.
    int execute()
    {
        if (line_.dryRun) {
            printPlan(plan_.get());
            return AllDone;
        }
        const int workers = line_.jobs > 0 ? line_.jobs : QThread::idealThreadCount();
        batch::WorkerPool pool(chain_, {QDir(programFolder()).filePath("texmill-worker"), workers, line_.timeoutSeconds * 1000});
        QString setupFailure;
        QObject::connect(&pool, &batch::WorkerPool::setupFailed, [&](const QString& message) { setupFailure = message; });
        pool.start();
        const batch::Plan plan = plan_.get();
        createOutputFolders(plan);
        if (!line_.resume)
            journal_.startAfresh();

        batch::Report report(plan);
        const Verbosity verbosity = line_.quiet ? Verbosity::Quiet : line_.verbose ? Verbosity::Verbose : Verbosity::Normal;
        ProgressDisplay progress(plan.runCount(), verbosity, ::isatty(STDOUT_FILENO) == 1);
        for (const batch::FileRecord& file : report.files())
            if (file.status == batch::FileStatus::Skipped)
                progress.skipped(file);

        bool interrupted = false;
        if (plan.runCount() > 0) {
            QEventLoop loop;
            Interrupts interrupts;
            QTimer grace;
            grace.setSingleShot(true);
            QObject::connect(&grace, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&interrupts, &Interrupts::interrupted, [&](int count) {
                interrupted = true;
                pool.stop();
                // A second interrupt does not wait for the files in progress.
                grace.start(count > 1 ? 0 : interruptGraceMs);
            });
            QObject::connect(&pool, &batch::WorkerPool::fileFinished, [&](const batch::FileOutcome& outcome) {
                report.record(outcome.job, outcome);
                const batch::FileRecord& file = report.files()[static_cast<std::size_t>(report.fileOfJob(outcome.job))];
                if (outcome.ok)
                    journal_.record(plan.files[static_cast<std::size_t>(report.fileOfJob(outcome.job))], outcome.written);
                progress.finished(file);
                if (!outcome.ok && line_.failFast)
                    pool.stop();
            });
            QObject::connect(&pool, &batch::WorkerPool::finished, &loop, &QEventLoop::quit);
            pool.run(report.jobs());
            if (pool.isRunning())
                loop.exec();
        }
        if (!setupFailure.isEmpty()) {
            printError(QStringLiteral("处理链无法使用，没有处理任何文件：%1").arg(setupFailure));
            return BadUsage;
        }
        const batch::Summary summary = report.summary();
        progress.close(summary, interrupted);
        const bool reported =
            line_.reportFile.isEmpty() || writeReport(line_.reportFile, report.json({progress.seconds(), interrupted, peakMemoryKib()}));
        if (interrupted)
            return Interrupted;
        return summary.failed > 0 || !reported ? SomeFailed : AllDone;
    }

private:
    batch::Plan makePlan()
    {
        batch::PlanRequest request;
        request.inputs = line_.inputs;
        request.outputFolder = line_.outputFolder;
        request.recursive = line_.recursive;
        request.existing = line_.existing;
        request.inPlace = line_.inPlace;
        request.shard = line_.shard;
        request.separateFrames = batch::ChainRunner::writesSeparateFrames(chain_);
        if (line_.resume) {
            journal_.load();
            request.completed = [this](const batch::PlannedFile& file) { return journal_.completed(file); };
        }
        return batch::makePlan(request);
    }

    static void createOutputFolders(const batch::Plan& plan)
    {
        QStringList made;
        for (const batch::PlannedFile& file : plan.files) {
            const QString folder = QFileInfo(file.output).absolutePath();
            if (!file.runs() || made.contains(folder))
                continue;
            if (!QDir().mkpath(folder))
                throw batch::PlanError(QStringLiteral("无法创建输出文件夹“%1”").arg(folder));
            made.append(folder);
        }
    }

    const CommandLine& line_;
    const batch::Chain chain_;
    batch::Journal journal_;  // read by the plan of a resumed run, written by the run
    std::future<batch::Plan> plan_;  // last: its thread ends before the rest goes
};

}  // namespace

int runBatchCommand(const CommandLine& line)
{
    try {
        if (!line.reportFile.isEmpty())
            checkReportFolder(line.reportFile);
        const QString pluginFolder = line.pluginFolder.isEmpty() ? QDir(programFolder()).filePath("plug-ins") : line.pluginFolder;
        // A chain file's run is planned while the plug-ins register; a chain of --link options
        // asks the plug-ins' own controls, which must be registered first.
        std::unique_ptr<Run> run;
        if (!line.chainFile.isEmpty())
            run = std::make_unique<Run>(line, completed(batch::readChainFile(line.chainFile), line));
        registerPlugins(pluginFolder, pluginsOf(run ? &run->chain() : nullptr, line), line.verbose);
        checkEngine();
        if (!run)
            run = std::make_unique<Run>(line, completed(chainOfLinks(line.links), line));
        return run->execute();
    } catch (const std::exception& error) {
        // Usage, the chain file, the plan or the set-up: nothing was touched.
        printError(QString::fromUtf8(error.what()));
        return BadUsage;
    }
}

}  // namespace cli
