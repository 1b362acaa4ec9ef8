#pragma once

#include <filesystem>

namespace automation::testing {

// Points everything a test program could write outside its own scratch folders (the registry,
// the XDG configuration, state and cache folders, the home folder) into one fresh temporary
// folder, removed when the program ends. Every test main calls it first, so that a test program
// started by hand is as safe as one started by ctest. Returns that folder.
std::filesystem::path usePrivateEnvironment();

// The folder usePrivateEnvironment made; empty before it ran.
const std::filesystem::path& privateEnvironmentFolder();

}  // namespace automation::testing
