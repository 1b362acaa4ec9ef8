// The engine as an in-process component server: its six creatable classes and the four
// standard entry points, nothing else exported.
#include "dom.h"

#include "automation/error.h"
#include "automation/registry.h"
#include "automation/server.h"

#include <array>
#include <string_view>

namespace imaging::server {

namespace {

class ApplicationFactory final : public automation::ClassFactory {
public:
    automation::Ref<automation::Object> createInstance() override { return Application::instance(); }
};

struct CreatableClass {
    std::string_view progId;
    std::string_view classId;
    automation::ClassFactory* factory;
};

ApplicationFactory application;
automation::FactoryOf<PNGSaveOptionsObject> pngSaveOptions;
automation::FactoryOf<RGBColorObject> rgbColor;
automation::FactoryOf<ActionDescriptor> actionDescriptor;
automation::FactoryOf<ActionReference> actionReference;
automation::FactoryOf<ActionList> actionList;

const std::array<CreatableClass, 6> kClasses{{
    {"Photoshop.Application", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E01}", &application},
    {"Photoshop.PNGSaveOptions", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E02}", &pngSaveOptions},
    {"Photoshop.RGBColor", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E03}", &rgbColor},
    {"Photoshop.ActionDescriptor", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E04}", &actionDescriptor},
    {"Photoshop.ActionReference", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E05}", &actionReference},
    {"Photoshop.ActionList", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E06}", &actionList},
}};

}  // namespace

}  // namespace imaging::server

using imaging::server::kClasses;

AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId, automation::ClassFactory** factory)
{
    for (const auto& c : kClasses)
        if (c.classId == classId) {
            *factory = c.factory;
            return automation::ResultOk;
        }
    return automation::ResultClassNotAvailable;
}

AUTOMATION_ENTRY_POINT std::int32_t DllCanUnloadNow() { return automation::ResultFalse; }

AUTOMATION_ENTRY_POINT std::int32_t DllRegisterServer()
{
    try {
        const std::string library =
            automation::libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)).string();
        for (const auto& c : kClasses) {
            automation::registry::ClassRegistration entry;
            entry.progId = c.progId;
            entry.classId = c.classId;
            entry.libraryPath = library;
            automation::registry::registerClass(entry);
        }
        return automation::ResultOk;
    } catch (const automation::Error&) {
        return automation::ResultRegistrationFailed;
    }
}

AUTOMATION_ENTRY_POINT std::int32_t DllUnregisterServer()
{
    try {
        for (const auto& c : kClasses)
            automation::registry::unregisterClass(c.progId);
        return automation::ResultOk;
    } catch (const automation::Error&) {
        return automation::ResultRegistrationFailed;
    }
}
