#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The registry script that repairs the imaging engine's registration, made from the template
// shipped beside the program.
namespace texmill {

// The marker in the template that stands for the engine's installation folder.
inline constexpr std::string_view FolderMarker = "%replace";

// `folder` as it must stand inside a quoted string of a registry script: every backslash
// doubled and every quote escaped, so that the script says exactly this folder whatever its
// name holds. A line break cannot be written in a script at all: it raises InvalidArgument (5).
std::string escapeForRegistryScript(std::string_view folder);

// Reads `templateFile` line by line, replaces every "%replace" (exact case) in each line by
// `replacement` and writes the lines to `script`, each ended by CR LF. The script is written
// whole or not at all. A missing or unreadable template raises FileNotFound (53) before the
// script is touched; a script that cannot be written raises PathFileAccessError (75).
void writeRegistrationScript(const std::filesystem::path& templateFile, const std::filesystem::path& script,
                             std::string_view replacement);

}  // namespace texmill
