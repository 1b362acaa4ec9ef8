#pragma once

#include "automation/object.h"

namespace automation {

// What a window gives back for a control it hosts: the control's own object, its height in
// twips and its visibility. Plug-ins only keep and hand back this wrapper; the window that
// placed the control implements it.
class AUTOMATION_API ControlWrapper : public Object {
public:
    const TypeInfo& typeInfo() const override;

    virtual Ref<Object> controlObject() const = 0;
    virtual float heightTwips() const = 0;
    virtual void setVisible(bool visible) = 0;
};

}  // namespace automation
