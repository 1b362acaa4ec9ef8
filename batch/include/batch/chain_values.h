#pragma once

#include "batch/chain.h"

#include "automation/collection.h"
#include "automation/ref.h"

namespace batch {

// The parameter collection a link's plug-in object is handed: one keyed item per parameter.
automation::Ref<automation::Collection> parameterCollection(const Link& link);

// The parameters a control packed, frozen: every item needs a key and a value of a type a
// chain can hold (16-bit whole numbers widen, single-precision reals become doubles). Anything
// else fails with the type-mismatch error.
std::vector<Parameter> frozenParameters(const automation::Collection& packed);

}  // namespace batch
