#pragma once

// For tests of anything that raises automation errors.

#include "automation/error.h"

#include <cstdint>
#include <string>

namespace automation::testing {

// The number of the automation error that `f` raises, 0 when it raises none; `source`, when
// given, receives the error's source.
inline std::int32_t errorOf(auto&& f, std::string* source = nullptr)
{
    try {
        f();
    } catch (const automation::Error& e) {
        if (source)
            *source = e.source();
        return e.number();
    }
    return 0;
}

}  // namespace automation::testing
