/*
 * Returns programVersionText from program_version_text.h as it is, without copying or formatting
 * it.
 */
#include "base/program_version.h"

#include "program_version_text.h"

namespace base {

const char* programVersion() { return programVersionText; }

}  // namespace base
