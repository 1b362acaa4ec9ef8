// The library's four standard entry points, the only symbols it exports.
#include "glow.h"

#include "automation/server.h"

#include <array>

namespace {

automation::FactoryOf<glow::Glow> factory;

const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = "GlowPlugin.Glow",
      .classId = "{DF89A2B6-1A9D-48CF-9E6D-20CB9E1B4B64}",
      .typeLibId = "{CDF36B87-94D7-4EE1-B43C-B4D24FF7F1FB}",
      .typeLibVersion = "17.0",
      .typeLibName = "GlowPlugin"},
     &factory},
}};

}  // namespace

AUTOMATION_SERVE_CLASSES(kClasses)
