#include "automation/error.h"
#include "automation/value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace automation {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// "&H…" and "&O…": the digits that follow, read as far as they go. Like the platform, a value
// that fits in 16 bits is a 16-bit integer and one that fits in 32 bits a 32-bit integer, so
// "&HFFFF" reads as -1.
double readRadixNumber(std::string_view text, std::size_t pos, unsigned radix)
{
    std::uint64_t value = 0;
    bool overflow = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isBlank(c))
            continue;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        if (digit >= radix)
            break;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFu)
            overflow = true;
    }
    if (overflow)
        raise(Overflow, "automation");
    if (value <= 0xFFFF)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

double readNumber(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    if (pos + 1 < text.size() && text[pos] == '&') {
        const char r = text[pos + 1];
        if (r == 'h' || r == 'H')
            return readRadixNumber(text, pos + 2, 16);
        if (r == 'o' || r == 'O')
            return readRadixNumber(text, pos + 2, 8);
    }

    // Gather the number's characters without the blanks, then convert once.
    std::string number;
    enum class Stage { Sign, Integer, Fraction, ExponentSign, Exponent } stage = Stage::Sign;
    bool digits = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isBlank(c))
            continue;
        if (stage == Stage::Sign && (c == '+' || c == '-')) {
            if (c == '-')
                number += c;
            stage = Stage::Integer;
        } else if (c >= '0' && c <= '9') {
            number += c;
            digits = true;
            if (stage == Stage::Sign)
                stage = Stage::Integer;
            if (stage == Stage::ExponentSign)
                stage = Stage::Exponent;
        } else if (c == '.' && (stage == Stage::Sign || stage == Stage::Integer)) {
            number += c;
            stage = Stage::Fraction;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && digits &&
                   (stage == Stage::Integer || stage == Stage::Fraction)) {
            number += 'e';
            stage = Stage::ExponentSign;
        } else if ((c == '+' || c == '-') && stage == Stage::ExponentSign) {
            number += c;
            stage = Stage::Exponent;
        } else {
            break;
        }
    }
    if (!digits)
        return 0.0;
    // An exponent marker without digits is not part of the number.
    while (!number.empty() && (number.back() == 'e' || number.back() == '+' || number.back() == '-'))
        number.pop_back();

    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range)
        raise(Overflow, "automation");
    (void)end;
    return value;
}

std::int32_t roundToInt32(double value)
{
    const double rounded = std::nearbyint(value);  // the default rounding mode: half to even
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        raise(Overflow, "automation");
    return static_cast<std::int32_t>(rounded);
}

}  // namespace automation
