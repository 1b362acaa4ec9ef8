#pragma once

// One table per effect plug-in: every parameter's key in the packed collection, its range, its
// default and its label. The control builds its fields and defaults from it, the object checks
// what it is handed against it and hands it to texmill-batch, so none of them can drift apart.

#include <cstdint>
#include <span>

namespace effect_kit {

enum class ParameterKind {
    Integer,  // a text box holding a whole number
    Colour,   // a colour swatch; the value is 0x00BBGGRR, red in the low byte
    Choice,   // a list; the value is the index of the chosen caption
    Switch,   // a check box; packed as a Boolean, 1 or 0 in the table
};

struct ParameterDeclaration {
    const char* key;
    ParameterKind kind;
    std::int32_t low, high, initial;
    const char* label;                          // shown beside the field, Simplified Chinese
    std::span<const char* const> choices = {};  // a choice's captions, by value
};

}  // namespace effect_kit
