// The object library's four standard entry points, the only symbols it exports.
#include "stroke_object.h"

#include "automation/server.h"

#include <array>

namespace {

automation::FactoryOf<stroke::Stroke> factory;

const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = "StrokePlugin.Stroke",
      .classId = "{6B0F3C2E-8D41-4E8A-9C57-2F1A7E4B9D10}",
      .typeLibId = "{A4C9E1D2-37B5-4F60-8E12-5D9B3C7A1F44}",
      .typeLibVersion = "1.0",
      .typeLibName = "StrokePlugin"},
     &factory},
}};

}  // namespace

AUTOMATION_SERVE_CLASSES(kClasses)
