// The control library's four standard entry points, the only symbols it exports.
#include "invert_control.h"

#include "automation/server.h"

#include <array>

namespace {

automation::FactoryOf<invert_control::Invert> factory;

// Make new identifiers for a plug-in of your own (uuidgen); the programmatic identifier must
// be <folder name>control.<folder name>.
const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = "Invertcontrol.Invert",
      .classId = "{0D9A4E73-5B21-4F8C-B6E2-7C3F91A8D254}",
      .control = true,
      .typeLibId = "{E27B6C15-93D8-4A1F-8E40-C5B7F2069D3E}",
      .typeLibVersion = "1.0",
      .typeLibName = "InvertControl"},
     &factory},
}};

}  // namespace

AUTOMATION_SERVE_CLASSES(kClasses)
