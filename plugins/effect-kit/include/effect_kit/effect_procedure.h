#pragma once

// What an effect plug-in's procedure shares with the others: reading its parameters against its
// table, a framed copy of the picture to work on, and the layer-effects descriptor.

#include "effect_kit/parameters.h"

#include "automation/collection.h"
#include "automation/value.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace effect_kit {

// Every parameter of `table`, in table order, read from the collection and checked against its
// range before anything else happens. A failure names the plug-in and the parameter; `source`
// is the component the error comes from.
std::vector<std::int32_t> readParameters(const automation::Collection& parameters,
                                         std::span<const ParameterDeclaration> table, const char* plugin,
                                         const char* source);

// A new transparent document `margin` pixels larger than `source` on every side, holding the
// whole picture `source` shows (every layer and effect merged) as its one layer, in the middle.
// `decorate` is called with the new document while that layer is active; then `source` is
// closed without saving. When anything fails the new document is closed again and `source`
// stays open for its owner.
automation::Value framedCopy(const automation::Value& application, const automation::Value& source,
                             std::int32_t margin, const std::function<void(const automation::Value&)>& decorate);

// Builds descriptors through the application's own ActionDescriptor objects.
class Descriptors {
public:
    explicit Descriptors(automation::Value application) : application_(std::move(application)) {}

    automation::Value id(const char* code) const;
    automation::Value descriptor() const;
    // An "RGBC" object of a colour given as 0x00BBGGRR.
    automation::Value colour(std::int32_t bgr) const;
    // A "ShpC" contour object: the linear one.
    automation::Value linearContour() const;
    // Plays "setd" of the target layer's effects to the one `effect` under `key` (also its class).
    void setLayerEffects(const char* key, const automation::Value& effect) const;

private:
    automation::Value application_;
};

}  // namespace effect_kit
