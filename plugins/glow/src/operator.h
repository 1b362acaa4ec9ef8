#pragma once

// The glow's work inside the imaging engine: the document procedure and the two steps that
// the engine's object model has no member for and that are played as action descriptors.

#include "automation/collection.h"
#include "automation/value.h"

#include <cstdint>

namespace glow::Operator {

// Tint opacity and glow size as the flash option modulates them at one phase.
struct GlowStrength {
    std::int32_t opacity = 0;
    std::int32_t size = 0;
    bool operator==(const GlowStrength&) const = default;
};
GlowStrength modulate(std::int32_t opacity, std::int32_t length, bool flash, std::int32_t phase);

// Copies the source onto a canvas 10 pixels wider and higher, tints its opaque pixels and
// gives it an Outer Glow; closes the source and returns the new document. A 1 x 1 source is
// returned as it is.
automation::Value GlowDocument(const automation::Value& application, const automation::Value& source,
                               const automation::Collection& parameters);

// Selects the pixels of the active layer similar to the one at (0, 0), anywhere in the layer.
void SelectSimilarAtOrigin(const automation::Value& application);

// Replaces the active layer's effects with one Outer Glow; `colour` is 0x00BBGGRR.
void ApplyOuterGlow(const automation::Value& application, std::int32_t colour, const automation::Value& size);

}  // namespace glow::Operator
