#pragma once

// The plug-in object that the host creates for every Invert link of its chain.

#include "automation/collection.h"
#include "automation/control_wrapper.h"
#include "automation/object.h"

namespace invert {

class Invert final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override;

private:
    // The parameter collection, made empty on first need and then kept.
    automation::Ref<automation::Collection> parameters();
    void setParameters(const automation::Value& collection);
    void setControl(const automation::Value& wrapper);

    // Shared with whoever handed it over, never copied: the giver sees what is appended.
    automation::Ref<automation::Collection> parameters_;
    automation::Ref<automation::ControlWrapper> control_;
    bool confirmed_ = false;
};

// Returns a new document holding `source` with every colour inverted (alpha kept) and closes
// `source`. On failure `source` is left open and unchanged and nothing new stays open.
automation::Value invertDocument(const automation::Value& source);

}  // namespace invert
