// texmill-regsvr [/u] library
// Loads a component library and calls its DllRegisterServer (or DllUnregisterServer with /u),
// in a process of its own so that the caller can end it after a time limit.
#include "exit_codes.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    using namespace automation::regsvr;
    bool unregister = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/u") == 0 || std::strcmp(argv[i], "-u") == 0)
            unregister = true;
        else
            library = argv[i];
    }
    if (!library) {
        std::fprintf(stderr, "usage: texmill-regsvr [/u] library\n");
        return Usage;
    }

    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        return LoadFailed;
    }
    using EntryPoint = int();
    auto* entry = reinterpret_cast<EntryPoint*>(
        dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!entry)
        return NoEntryPoint;
    const int result = entry();
    if (result != 0)
        std::fprintf(stderr, "registration returned %d\n", result);
    return EntryPointReturned;
}
