/*
 * Gives, through dladdr, the canonical path of the library holding an address, or empty if none.
 */
#include "automation/server.h"

#include <dlfcn.h>

namespace automation {

std::filesystem::path libraryPathOf(const void* addressInLibrary)
{
    Dl_info info{};
    if (dladdr(addressInLibrary, &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::weakly_canonical(info.dli_fname);
}

}  // namespace automation
