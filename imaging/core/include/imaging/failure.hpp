#pragma once

#include <stdexcept>
#include <string>

#include "imaging/export.hpp"

namespace imaging {

// What went wrong, coarse enough for a caller to map onto its own error numbers.
enum class FailureKind {
  NotPng,           // the bytes are not a PNG file at all
  Corrupt,          // a PNG that is damaged or truncated
  TooLarge,         // over the pixel or memory limits
  NotFound,         // the file to read does not exist
  Unreadable,       // the file exists but cannot be read
  TargetMissing,    // the folder to write into does not exist
  ReadOnly,         // the folder or file to write is write-protected
  DiskFull,         // no space left while writing
  WriteFailed,      // any other failure while writing
  Unsupported,      // a valid request the engine does not do (or the editor refuses)
  InvalidArgument,  // a value out of range, an unknown layer, and so on
  NothingSelected,  // an operation needs selected pixels and there are none
};

// The one exception type of the engine. The message is Simplified Chinese, ready for a user.
class IMAGING_API Failure : public std::runtime_error {
 public:
  Failure(FailureKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  FailureKind kind() const noexcept { return kind_; }

 private:
  FailureKind kind_;
};

}  // namespace imaging
