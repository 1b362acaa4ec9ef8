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

AUTOMATION_SERVE_CLASSES(kClasses)
