#pragma once

#include "automation/export.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace automation {

// The standard error numbers of the automation platform. Components raise these so that
// a caller can tell the failures apart by number, whatever their text.
enum ErrorNumber : std::int32_t {
    InvalidArgument = 5,        // invalid procedure call or argument
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    TypeMismatch = 13,
    InternalError = 51,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    FileAlreadyOpen = 55,
    DeviceIoError = 57,
    DiskFull = 61,
    PermissionDenied = 70,
    PathFileAccessError = 75,
    PathNotFound = 76,
    ObjectNotSet = 91,
    InvalidUseOfNull = 94,
    InvalidFileFormat = 321,
    CannotCreateObject = 429,
    ObjectDoesNotSupportMember = 438,
    WrongArgumentCount = 450,
    KeyAlreadyExists = 457,
    InvalidPicture = 481,
    ActionNotSupported = 445,
    AutomationError = 440,
};

// The Simplified Chinese text of a standard error number; a generic text for any other.
AUTOMATION_API std::string standardDescription(std::int32_t number);

// The one error type of the runtime: what any component raises reaches every late-bound
// caller as this, with its number, its description and the component that raised it.
class AUTOMATION_API Error : public std::runtime_error {
public:
    Error(std::int32_t number, std::string description, std::string source);

    std::int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    const std::string& source() const noexcept { return source_; }

private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
};

// Raises `number` with its standard description, or with `description` when one is given.
[[noreturn]] AUTOMATION_API void raise(std::int32_t number, std::string_view source,
                                       std::string_view description = {});

}  // namespace automation
