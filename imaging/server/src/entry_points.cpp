// The engine as an in-process component server: its six creatable classes and the four
// standard entry points, nothing else exported.
#include "dom.h"

#include "automation/server.h"

#include <array>

namespace imaging::server {

namespace {

// Unlike the other five classes, this factory does not build a new object: createInstance returns
// the process-wide Application::instance(), so every creation through this class's prog ID yields
// the same object.
class ApplicationFactory final : public automation::ClassFactory {
public:
    automation::Ref<automation::Object> createInstance() override { return Application::instance(); }
};

// The factories live at namespace scope so the addresses stored in kClasses stay valid for as long
// as the server is loaded.
ApplicationFactory application;
automation::FactoryOf<PNGSaveOptionsObject> pngSaveOptions;
automation::FactoryOf<RGBColorObject> rgbColor;
automation::FactoryOf<ActionDescriptor> actionDescriptor;
automation::FactoryOf<ActionReference> actionReference;
automation::FactoryOf<ActionList> actionList;

// Pairs a prog ID and a class ID string with the factory into the record the server macro
// consumes.
automation::ServedClass served(const char* progId, const char* classId, automation::ClassFactory* factory)
{
    return {{.progId = progId, .classId = classId}, factory};
}

// The array's size, 6, must match its entries; each prog ID has its own class ID and factory.
const std::array<automation::ServedClass, 6> kClasses{{
    served("Photoshop.Application", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E01}", &application),
    served("Photoshop.PNGSaveOptions", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E02}", &pngSaveOptions),
    served("Photoshop.RGBColor", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E03}", &rgbColor),
    served("Photoshop.ActionDescriptor", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E04}", &actionDescriptor),
    served("Photoshop.ActionReference", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E05}", &actionReference),
    served("Photoshop.ActionList", "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E06}", &actionList),
}};

}  // namespace

}  // namespace imaging::server

using imaging::server::kClasses;

// Hands kClasses to the automation server, which builds its exported entry points from this one
// array.
AUTOMATION_SERVE_CLASSES(kClasses)
