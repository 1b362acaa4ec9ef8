#pragma once

// What the three parts of the registry (its text format, its file, the class registrations in
// it) share.

#include "automation/registry.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace automation::registry::detail {

// No source of its own, as for the rest of the runtime: the program shows its name instead.
inline constexpr std::string_view errorSource = "";

inline std::string inQuotes(std::string_view text)
{
    return "“" + std::string(text) + "”";
}

// Case-insensitive matching. Only ASCII letters fold: key and value names of components are
// ASCII, and a fold of other scripts would need a Unicode library for no user.
inline char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldCase(x) == foldCase(y); });
}

inline bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

inline bool holdsLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

inline bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The registry file's document as it is now on disk; a missing file is an empty registry.
// Read and parsed again only when the file changed since this process last read or wrote it.
// `action` names the reading in an error ("读取注册表文件").
std::shared_ptr<const Document> currentDocument(const std::filesystem::path& file,
                                                std::string_view action = "读取注册表文件");
// The document of every missing file: one and the same, so that it compares equal over time.
const std::shared_ptr<const Document>& emptyDocument();
// Ends what this thread's LookupHold kept: the registry was just written.
void forgetHeldDocuments();

}  // namespace automation::registry::detail
