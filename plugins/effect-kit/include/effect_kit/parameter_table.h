#pragma once

// A plug-in's parameter table as its control hands it out (the control's ParameterTable member):
// a collection with one entry per parameter under its key, in table order, each a collection of
// Kind ("Integer", "Colour", "Choice" or "Switch"), Low, High, Default and Label. texmill-batch
// checks --set values against it before any file is touched.

#include "effect_kit/parameters.h"

#include "automation/collection.h"

#include <span>

namespace effect_kit {

inline const char* kindName(ParameterKind kind)
{
    switch (kind) {
    case ParameterKind::Colour: return "Colour";
    case ParameterKind::Choice: return "Choice";
    case ParameterKind::Switch: return "Switch";
    case ParameterKind::Integer: break;
    }
    return "Integer";
}

inline automation::Ref<automation::Collection> describeTable(std::span<const ParameterDeclaration> table)
{
    auto described = automation::make<automation::Collection>();
    for (const ParameterDeclaration& declared : table) {
        auto entry = automation::make<automation::Collection>();
        entry->add(kindName(declared.kind), "Kind");
        entry->add(declared.low, "Low");
        entry->add(declared.high, "High");
        entry->add(declared.initial, "Default");
        entry->add(declared.label, "Label");
        described->add(automation::Value(entry), declared.key);
    }
    return described;
}

}  // namespace effect_kit
