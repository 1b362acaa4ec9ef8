// The object library's four standard entry points, the only symbols it exports.
#include "drop_shadow_object.h"

#include "automation/server.h"

#include <array>

namespace {

automation::FactoryOf<drop_shadow::DropShadow> factory;

const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = "DropShadowPlugin.DropShadow",
      .classId = "{9D3E6A15-F2B7-4C81-8E09-B6A4D1C72E58}",
      .typeLibId = "{2C8B4F63-A9D0-4E17-B5F2-0E7D3A96C184}",
      .typeLibVersion = "1.0",
      .typeLibName = "DropShadowPlugin"},
     &factory},
}};

}  // namespace

AUTOMATION_SERVE_CLASSES(kClasses)
