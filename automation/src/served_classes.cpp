#include "automation/server.h"

#include <cstdio>
#include <exception>

namespace automation {

std::int32_t classObjectOf(std::span<const ServedClass> classes, const char* classId, ClassFactory** factory)
{
    if (!classId || !factory)
        return ResultClassNotAvailable;
    for (const ServedClass& c : classes)
        if (c.registration.classId == classId) {
            *factory = c.factory;
            return ResultOk;
        }
    return ResultClassNotAvailable;
}

std::int32_t registerServedClasses(std::span<const ServedClass> classes, const void* addressInLibrary)
{
    try {
        const std::string library = libraryPathOf(addressInLibrary).string();
        for (const ServedClass& c : classes) {
            registry::ClassRegistration entry = c.registration;
            entry.libraryPath = library;
            registry::registerClass(entry);
        }
        return ResultOk;
    } catch (const std::exception& error) {
        // Only the result code crosses the entry point; the reason (a registry that cannot be
        // read, say) goes to the registration helper's standard error, for its caller to show.
        std::fprintf(stderr, "%s\n", error.what());
        return ResultRegistrationFailed;
    }
}

std::int32_t unregisterServedClasses(std::span<const ServedClass> classes)
{
    try {
        for (const ServedClass& c : classes)
            registry::unregisterClass(c.registration.progId);
        return ResultOk;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return ResultRegistrationFailed;
    }
}

}  // namespace automation
