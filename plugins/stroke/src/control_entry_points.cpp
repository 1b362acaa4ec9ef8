// The control library's four standard entry points, the only symbols it exports.
#include "stroke_control.h"

#include "automation/server.h"

#include <array>

namespace {

automation::FactoryOf<stroke::StrokeControl> factory;

const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = "Strokecontrol.Stroke",
      .classId = "{E2D85B71-0C3A-4B9F-A6E4-71C8D2F05B36}",
      .control = true,
      .typeLibId = "{5F7A2C94-B1E8-4D03-9A6C-E3B41D8F2A07}",
      .typeLibVersion = "1.0",
      .typeLibName = "Strokecontrol"},
     &factory},
}};

}  // namespace

AUTOMATION_SERVE_CLASSES(kClasses)
