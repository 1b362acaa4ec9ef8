#include "automation/server.h"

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
    } catch (const std::exception&) {
        return ResultRegistrationFailed;
    }
}

std::int32_t unregisterServedClasses(std::span<const ServedClass> classes)
{
    try {
        for (const ServedClass& c : classes)
            registry::unregisterClass(c.registration.progId);
        return ResultOk;
    } catch (const std::exception&) {
        return ResultRegistrationFailed;
    }
}

}  // namespace automation
