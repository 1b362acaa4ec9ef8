#pragma once

namespace base {

// The version that `--version` prints: the project's, followed by `git describe` of the checkout
// it was configured from ("0.1 (git 1a2b3c4)"); the project's alone when built without git.
const char* programVersion();

}  // namespace base
