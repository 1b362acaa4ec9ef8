// texmill-worker: runs a chain over the files its batch engine sends, one at a time, in a
// process of its own, so that a plug-in that crashes or hangs on one texture takes only this
// process down. See batch/worker_protocol.h for what it reads and answers.
#include "message_input.h"

#include "batch/chain_file.h"
#include "batch/chain_runner.h"
#include "batch/file_stamp.h"
#include "batch/worker_protocol.h"

#include "automation/error.h"

#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Where the answers go: the standard output the engine gave this process, kept apart from the
// one plug-ins print to (see main).
FILE* answers = nullptr;

void answer(const QJsonObject& message)
{
    const QByteArray text = batch::protocol::line(message);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), answers);
    std::fflush(answers);
}

// Plug-ins are free to print (debugging output, a library's warnings): what they print goes to
// the standard error, so that it can neither pass for an answer nor run into one.
bool keepAnswersApart()
{
    const int answerFile = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (answerFile < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return false;
    answers = ::fdopen(answerFile, "w");
    return answers != nullptr;
}

// The number and text of the failure being handled.
QJsonObject currentFailure()
{
    try {
        throw;
    } catch (const automation::Error& error) {
        return {{"number", error.number()},
                {"text", QString::fromStdString(error.description())},
                {"source", QString::fromStdString(error.source())}};
    } catch (const std::exception& error) {
        return {{"number", automation::InternalError}, {"text", QString::fromUtf8(error.what())}, {"source", "texmill"}};
    }
}

// The most memory this worker has held so far, for the run's report.
qint64 peakMemoryKib()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::unique_ptr<batch::ChainRunner> setUp(const QJsonObject& message)
{
    QJsonObject ready{{"ready", true}};
    std::unique_ptr<batch::ChainRunner> runner;
    try {
        runner = std::make_unique<batch::ChainRunner>(
            batch::parseChain(message.value("chain").toString().toUtf8(), QStringLiteral("处理链")));
        runner->probe();
    } catch (const std::exception&) {
        ready = currentFailure();
        ready.insert("ready", false);
        runner.reset();
    }
    answer(ready);
    return runner;
}

// The bytes and the journal's stamps of what the run wrote for `output`.
QJsonObject writtenFor(const batch::ChainRunner& runner, const std::string& output)
{
    QStringList files;
    for (const std::string& file : runner.writtenFiles(output))
        files.append(QString::fromStdString(file));
    const batch::WrittenFiles written = batch::lookAtWritten(files);
    QJsonObject result{{"ok", true}, {"bytes", written.bytes}};
    if (!written.stamps.isEmpty())  // else one is gone already: the journal looks for itself
        result.insert("written", written.stamps);
    return result;
}

QJsonObject runFile(batch::ChainRunner& runner, const QJsonObject& message)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string output = message.value("output").toString().toStdString();
    QJsonObject result;
    try {
        runner.run(message.value("source").toString().toStdString(), output);
        result = writtenFor(runner, output);
    } catch (const std::exception&) {
        result = currentFailure();
        result.insert("ok", false);
    }
    result.insert("id", message.value("id"));
    result.insert("seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    result.insert("peakKib", peakMemoryKib());
    return result;
}

}  // namespace

int main()
{
    // The batch engine decides when a run stops: an interrupt at the terminal, which reaches
    // the whole process group, must not end a file half done. A worker never outlives its
    // engine, though, even one killed outright.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 1;
    // Buffers of 16 MiB and more (a 4096 x 4096 texture's masks) go back to the system when
    // freed. Left to itself, the allocator raises this threshold after the first large free and
    // keeps such buffers in its heap, where they stayed resident beside the next texture's
    // pixels (213 MiB at the peak instead of 197). Smaller ones stay in the heap: fresh pages
    // for every one of them cost a fault each, a tenth of the time at 4096 x 4096 at 4 MiB.
    ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
    if (!keepAnswersApart())
        return 3;

    MessageInput input;
    const std::optional<QJsonObject> chain = input.next();
    if (!chain)
        return 2;
    const std::unique_ptr<batch::ChainRunner> runner = setUp(*chain);
    if (!runner)
        return 1;
    while (const std::optional<QJsonObject> message = input.next()) {
        // A file is begun only if no cancellation came in behind it.
        if (batch::protocol::isCancel(*message) || input.cancelWaiting()) {
            if (!batch::protocol::isCancel(*message))
                input.dropThroughCancel();
            answer({{"cancelled", true}});
            continue;
        }
        answer(runFile(*runner, *message));
    }
    return 0;
}
