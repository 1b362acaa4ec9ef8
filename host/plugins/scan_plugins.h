#pragma once

namespace texmill {

class frmMain;

// How long one plug-in library may take to register itself before it counts as failed.
inline constexpr int RegistrationTimeoutMs = 10000;

// Registers both libraries of every folder under plug-ins/ beside the program, in the order in
// which the directory lists them, and offers in the library each plug-in whose two libraries
// registered. Each plug-in's outcome is logged. When the folder itself cannot be read, the user
// is told and the program ends.
void ScanPlugins(frmMain& window, int registrationTimeoutMs = RegistrationTimeoutMs);

}  // namespace texmill
