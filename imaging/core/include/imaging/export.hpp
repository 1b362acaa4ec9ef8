#pragma once

// The core is one shared library in the engine's folder, shared by the engine module and by
// every program that also loads that module, so that a process holds one copy of its state
// (the buffer cache, the folders already tidied). Symbols are hidden unless marked with this.
#define IMAGING_API __attribute__((visibility("default")))
