// The library's four standard entry points, the only symbols it exports.
#include "glow.h"

#include "automation/error.h"
#include "automation/registry.h"
#include "automation/server.h"

#include <exception>
#include <string_view>

namespace {

constexpr std::string_view kProgId = "GlowPlugin.Glow";
constexpr std::string_view kClassId = "{DF89A2B6-1A9D-48CF-9E6D-20CB9E1B4B64}";
constexpr std::string_view kTypeLibId = "{CDF36B87-94D7-4EE1-B43C-B4D24FF7F1FB}";

automation::FactoryOf<glow::Glow> factory;

}  // namespace

AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId, automation::ClassFactory** out)
{
    if (!classId || !out || classId != kClassId)
        return automation::ResultClassNotAvailable;
    *out = &factory;
    return automation::ResultOk;
}

// The library stays loaded once loaded.
AUTOMATION_ENTRY_POINT std::int32_t DllCanUnloadNow() { return automation::ResultFalse; }

AUTOMATION_ENTRY_POINT std::int32_t DllRegisterServer()
{
    try {
        automation::registry::ClassRegistration entry;
        entry.progId = kProgId;
        entry.classId = kClassId;
        entry.libraryPath = automation::libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)).string();
        entry.typeLibId = kTypeLibId;
        entry.typeLibVersion = "17.0";
        entry.typeLibName = "GlowPlugin";
        automation::registry::registerClass(entry);
        return automation::ResultOk;
    } catch (const std::exception&) {
        return automation::ResultRegistrationFailed;
    }
}

AUTOMATION_ENTRY_POINT std::int32_t DllUnregisterServer()
{
    try {
        automation::registry::unregisterClass(kProgId);
        return automation::ResultOk;
    } catch (const std::exception&) {
        return automation::ResultRegistrationFailed;
    }
}
