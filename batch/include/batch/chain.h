#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace batch {

// A parameter's value keeps its type, since a plug-in may tell a whole number from a real one:
// Boolean, whole number, real number or text.
using ParameterValue = std::variant<bool, std::int32_t, double, std::string>;

struct Parameter {
    std::string name;
    ParameterValue value;

    friend bool operator==(const Parameter&, const Parameter&) = default;
};

// One link of a chain: the plug-in's name (its folder under plug-ins/), the programmatic
// identifier its object is created by, and the parameter collection it is handed, in order.
struct Link {
    std::string plugin;
    std::string progId;
    std::vector<Parameter> parameters;

    friend bool operator==(const Link&, const Link&) = default;
};

// How a flashing glow (a link with "Flash" on) is written: as the one picture of its first
// phase, as today; as its four phases in four files NAME_0.png … NAME_3.png; or as one
// horizontal strip of the four, four times as wide.
enum class FlashFrames { None, Separate, Strip };

// The links in the order they run over each file, and how the results are saved.
struct Chain {
    std::vector<Link> links;
    FlashFrames flashFrames = FlashFrames::None;
    // Fully transparent pixels take the nearest visible colour instead of white, so that a
    // texture that is filtered or mip-mapped shows no halo.
    bool edgePadding = false;

    friend bool operator==(const Chain&, const Chain&) = default;
};

// The identifier a plug-in's object is registered under: "NamePlugin.Name".
std::string pluginProgId(std::string_view plugin);

}  // namespace batch
