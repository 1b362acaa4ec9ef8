#pragma once

#include "batch/chain.h"
#include "batch/plan.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace cli {

// A link built on the command line: --link NAME, then its --set KEY=VALUE.
struct LinkArgument {
    QString plugin;
    std::vector<std::pair<QString, QString>> settings;
};

struct CommandLine {
    QStringList inputs;
    QString outputFolder;
    QString chainFile;
    std::vector<LinkArgument> links;
    QString pluginFolder;  // empty: plug-ins/ beside the program
    int jobs = 0;          // 0: one per core
    bool recursive = false;
    batch::Existing existing = batch::Existing::Overwrite;
    bool resume = false;
    bool failFast = false;
    int timeoutSeconds = 600;
    batch::Shard shard;
    QString reportFile;
    bool dryRun = false;
    bool inPlace = false;
    bool edgePadding = false;
    std::optional<batch::FlashFrames> flashFrames;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// Bad usage; what() is the message, in Chinese.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// `arguments` as the process received them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments);
QString helpText();

}  // namespace cli
