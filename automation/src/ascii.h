#pragma once

#include <string>
#include <string_view>

namespace automation {

// Member names and collection keys match without regard to case. Only ASCII letters fold:
// names are ASCII, and folding other scripts would need a Unicode library for no caller.
inline std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace automation
