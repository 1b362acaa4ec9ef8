#pragma once

#include "automation/object.h"

#include <cstdint>

// Names a live object by a 32-bit number, where an interface would be passed as a raw pointer
// value. An unknown number is an error, never a crash.
namespace automation::handles {

// The handle of `object`: the same one as long as it is held; the table keeps the object
// alive until the handle is released.
AUTOMATION_API std::uint32_t acquire(const Ref<Object>& object);
// The object named by `handle`; InvalidArgument (5) for a number that names none.
AUTOMATION_API Ref<Object> find(std::uint32_t handle);
AUTOMATION_API void release(std::uint32_t handle);

}  // namespace automation::handles
