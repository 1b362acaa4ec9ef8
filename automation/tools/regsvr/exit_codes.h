#pragma once

// How the registration helper tells the runtime what happened. Codes a crash or an exit()
// inside a library is unlikely to produce, so that only these count.
namespace automation::regsvr {
inline constexpr int EntryPointReturned = 64;  // and reported success
inline constexpr int EntryPointFailed = 68;    // returned a failure code (a negative result)
inline constexpr int LoadFailed = 65;
inline constexpr int NoEntryPoint = 66;
inline constexpr int Usage = 67;
}  // namespace automation::regsvr
