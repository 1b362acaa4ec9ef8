#pragma once

#include "automation/error.h"

#include <cstdint>
#include <string>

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
