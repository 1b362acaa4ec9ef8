// The control library's four standard entry points, the only symbols it exports.
#include "drop_shadow_control.h"

#include "automation/server.h"

#include <array>

namespace {

automation::FactoryOf<drop_shadow::DropShadowControl> factory;

const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = "DropShadowcontrol.DropShadow",
      .classId = "{47A1C9E3-6B2D-4F58-9D70-C3E8B5A21F96}",
      .control = true,
      .typeLibId = "{B8E05D27-4C96-4A3F-81D2-6F9C0E4A73B5}",
      .typeLibVersion = "1.0",
      .typeLibName = "DropShadowcontrol"},
     &factory},
}};

}  // namespace

AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId, automation::ClassFactory** out)
{
    return automation::classObjectOf(kClasses, classId, out);
}

// The library stays loaded once loaded.
AUTOMATION_ENTRY_POINT std::int32_t DllCanUnloadNow() { return automation::ResultFalse; }

AUTOMATION_ENTRY_POINT std::int32_t DllRegisterServer()
{
    return automation::registerServedClasses(kClasses, reinterpret_cast<const void*>(&DllRegisterServer));
}

AUTOMATION_ENTRY_POINT std::int32_t DllUnregisterServer() { return automation::unregisterServedClasses(kClasses); }
