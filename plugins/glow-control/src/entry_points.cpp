// The library's four standard entry points, the only symbols it exports.
#include "glow_control.h"

#include "automation/registry.h"
#include "automation/server.h"

#include <exception>
#include <string_view>

namespace {

constexpr std::string_view kProgId = "Glowcontrol.Glow";
constexpr std::string_view kClassId = "{3032BF2A-5371-4484-8C85-946F6FCD3B93}";
constexpr std::string_view kTypeLibId = "{08CB6A93-1946-4A84-A552-DA84D4E79FDA}";

automation::FactoryOf<glow_control::Glow> factory;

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
        entry.control = true;
        entry.typeLibId = kTypeLibId;
        entry.typeLibVersion = "1.0";
        entry.typeLibName = "Lumipad";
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
