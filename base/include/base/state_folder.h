#pragma once

#include <filesystem>

namespace base {

// Whether this process can create files in `folder`, found by creating and removing a probe file
// there (".texmill-writable"): permission bits say nothing to root, a read-only mount or a full
// quota. Anything in the probe's way makes the answer "no".
bool isWritableFolder(const std::filesystem::path& folder);

// Whether `folder` is the parts folder of an installed tree (<prefix>/lib/texmill): it holds the
// worker but not the program, which is in <prefix>/bin. The build tree and a portable copy hold
// both. Nothing is written in an installed tree, even by a user who could.
bool isInstalledPartsFolder(const std::filesystem::path& folder);

// The user's folder for what the program keeps between runs when its own folder is not writable
// (an installed program): $XDG_STATE_HOME/texmill, or ~/.local/state/texmill. Not created here.
std::filesystem::path userStateFolder();

}  // namespace base
