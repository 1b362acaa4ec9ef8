#pragma once

#include "automation/object.h"

#include <string_view>

class QWidget;

namespace automation {

// A control class: a component object that also has a widget for a window to host.
class AUTOMATION_API Control : public Object {
public:
    ~Control() override;
    // The control's widget, made on first use without a parent; the hosting window takes it.
    virtual QWidget* widget() = 0;
};

// Creates a control by programmatic identifier, as createObject does; an identifier whose
// class is no control fails with CannotCreateObject (429).
AUTOMATION_API Ref<Control> createControl(std::string_view progId);

}  // namespace automation
