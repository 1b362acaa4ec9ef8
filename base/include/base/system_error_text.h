#pragma once

#include <string>

namespace base {

// The operating system's reason for a failed call, in the words a user of this program reads
// (Simplified Chinese). The C library's own texts are English, whatever the user's language.
std::string systemErrorText(int error);

}  // namespace base
