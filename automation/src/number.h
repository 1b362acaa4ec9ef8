#pragma once

#include <string_view>

namespace automation {

// Text converted to a number as a whole, as a value's conversions need it: blanks around it,
// then exactly one of the number forms that readNumber reads (without blanks inside). Anything
// else raises TypeMismatch; a number beyond the double range, or a hexadecimal or octal one
// beyond 32 bits, raises Overflow.
double readWholeNumber(std::string_view text);

}  // namespace automation
