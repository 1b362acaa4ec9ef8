// The library's four standard entry points, the only symbols it exports.
#include "glow_control.h"

#include "automation/server.h"

#include <array>

namespace {

automation::FactoryOf<glow_control::Glow> factory;

const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = "Glowcontrol.Glow",
      .classId = "{3032BF2A-5371-4484-8C85-946F6FCD3B93}",
      .control = true,
      .typeLibId = "{08CB6A93-1946-4A84-A552-DA84D4E79FDA}",
      .typeLibVersion = "1.0",
      .typeLibName = "Lumipad"},
     &factory},
}};

}  // namespace

AUTOMATION_SERVE_CLASSES(kClasses)
