#pragma once

// The plug-in object that the host creates for every Glow link of its chain.

#include "automation/collection.h"
#include "automation/control_wrapper.h"
#include "automation/object.h"

#include <filesystem>

namespace glow {

class Glow final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override;

private:
    // The parameter collection, made empty on first need and then kept.
    automation::Ref<automation::Collection> parameters();
    void setParameters(const automation::Value& collection);
    void setControl(const automation::Value& wrapper);
    automation::Value execute(const automation::Value& document);
    automation::Value executeByPointer(std::int32_t pointer);

    // Shared with whoever handed it over, never copied: the giver sees what is appended.
    automation::Ref<automation::Collection> parameters_;
    automation::Ref<automation::ControlWrapper> control_;
    bool confirmed_ = false;
    std::filesystem::path tracePath_;  // where the trace goes, settled at the first Execute
};

}  // namespace glow
