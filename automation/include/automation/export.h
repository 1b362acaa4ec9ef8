#pragma once

// Everything the runtime exports is marked with this; the rest of the library is hidden.
// Exported types keep one identity across every library of the process, which is what lets
// an automation::Error thrown in a component be caught by type in the host.
#define AUTOMATION_API __attribute__((visibility("default")))
