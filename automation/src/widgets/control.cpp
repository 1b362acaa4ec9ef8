/*
 * Creates an object by programmatic ID and hands it back as a Control, raising CannotCreateObject
 * with the ID and a not-a-control note when it does not derive from Control.
 */
#include "automation/widgets/control.h"

#include "automation/error.h"
#include "automation/server.h"

namespace automation {

Control::~Control() = default;

Ref<Control> createControl(std::string_view progId)
{
    Ref<Object> object = createObject(progId);
    auto* control = dynamic_cast<Control*>(object.get());
    if (!control)
        raise(CannotCreateObject, "",
              standardDescription(CannotCreateObject) + ": " + std::string(progId) + " (不是控件)");
    return Ref<Control>(control);
}

}  // namespace automation
