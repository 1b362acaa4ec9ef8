#pragma once

#include "command_line.h"

namespace cli {

// Exit codes of texmill-batch.
enum ExitCode { AllDone = 0, SomeFailed = 1, BadUsage = 2, Interrupted = 130 };

// Runs one texmill-batch command to its end and gives its exit code.
int runBatchCommand(const CommandLine& line);

}  // namespace cli
