#pragma once

#include "command_line.h"

#include "batch/chain.h"

namespace cli {

// A --set value: true/false, a whole number, a real number, #RRGGBB (a colour, as the
// plug-ins hold it: 0x00BBGGRR), or else text.
batch::ParameterValue settingValue(const QString& text);

// The chain that --link and --set describe. Each link starts from the values its parameter
// control packs when untouched, then takes its --set values; a key the control does not pack is
// refused, and so is a value of the wrong type or out of range when the control hands out its
// plug-in's parameter table. Needs the application object of a graphical program, since
// controls are widgets.
batch::Chain chainOfLinks(const std::vector<LinkArgument>& links);

}  // namespace cli
