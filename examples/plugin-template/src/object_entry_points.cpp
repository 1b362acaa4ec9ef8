// The object library's four standard entry points, the only symbols it exports.
#include "invert.h"

#include "automation/server.h"

#include <array>

namespace {

automation::FactoryOf<invert::Invert> factory;

// Make new identifiers for a plug-in of your own (uuidgen); the programmatic identifier must
// be <folder name>Plugin.<folder name>.
const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = "InvertPlugin.Invert",
      .classId = "{6F1C2B0E-8A47-4D7B-9C35-2E81A6D04F19}",
      .typeLibId = "{B3E5D8A2-1F64-4C0B-A97E-5D2C18F3E6A7}",
      .typeLibVersion = "1.0",
      .typeLibName = "InvertPlugin"},
     &factory},
}};

}  // namespace

AUTOMATION_SERVE_CLASSES(kClasses)
