// texmill-regsvr [/u] library
// Loads a component library and calls its DllRegisterServer (or DllUnregisterServer with /u),
// in a process of its own so that the caller can end it after a time limit.
#include "exit_codes.h"

#include <dlfcn.h>

#include <cstdint>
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
        std::fprintf(stderr, "用法：texmill-regsvr [/u] 部件库\n");
        return Usage;
    }

    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        return LoadFailed;
    }
    using EntryPoint = std::int32_t();
    auto* entry = reinterpret_cast<EntryPoint*>(
        dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!entry)
        return NoEntryPoint;
    // A negative result is a failure code; zero and the other success codes are success.
    const std::int32_t result = entry();
    if (result < 0) {
        std::fprintf(stderr, "%s 失败，返回 0x%08X\n", unregister ? "DllUnregisterServer" : "DllRegisterServer",
                     static_cast<unsigned>(result));
        return EntryPointFailed;
    }
    return EntryPointReturned;
}
