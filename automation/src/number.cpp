#include "number.h"

#include "automation/error.h"
#include "automation/value.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include <locale.h>

namespace automation {

namespace {

// The runtime names no source of its own: a member call gives what it raises the class's
// source, and the program shows its own name for the rest.
constexpr std::string_view kSource = "";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number found at the start of a text: its value, and how far the number went (the text
// after `end` is not part of it). `digits` is false when no number was there at all.
struct Scanned {
    double value = 0.0;
    std::size_t end = 0;
    bool digits = false;
};

// "&H…" and "&O…": the digits that follow, read as far as they go. Like the platform, a value
// that fits in 16 bits is a 16-bit integer and one that fits in 32 bits a 32-bit integer, so
// "&HFFFF" reads as -1.
Scanned scanRadixNumber(std::string_view text, std::size_t pos, unsigned radix)
{
    Scanned found{0.0, pos, false};
    std::uint64_t value = 0;
    bool overflow = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isBlank(c))
            continue;
        unsigned digit;
        if (isDigit(c))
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
        found.digits = true;
        found.end = pos + 1;
    }
    if (overflow)
        raise(Overflow, kSource);
    found.value = value <= 0xFFFF ? static_cast<std::int16_t>(static_cast<std::uint16_t>(value))
                                  : static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return found;
}

// Converts "[-]digits[.digits][e[+|-]digits]". The C library's reading is exact, but it
// follows the locale's decimal point, so it reads in the C locale whatever the program set.
// A value too small to represent reads as 0 (or the nearest tiny value); only one too large
// overflows.
double convertDecimal(const std::string& number)
{
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", nullptr);
    errno = 0;
    const double value = ::strtod_l(number.c_str(), nullptr, plain);
    if (errno == ERANGE && std::isinf(value))
        raise(Overflow, kSource);
    return value;
}

// One number from `pos` on: blanks anywhere, an optional sign, digits, an optional point with
// decimals, an optional exponent (E or D); or "&H"/"&O" and digits. A sign, point or exponent
// marker that no digit follows is not part of the number.
Scanned scanNumber(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    if (pos + 1 < text.size() && text[pos] == '&') {
        const char r = text[pos + 1];
        if (r == 'h' || r == 'H')
            return scanRadixNumber(text, pos + 2, 16);
        if (r == 'o' || r == 'O')
            return scanRadixNumber(text, pos + 2, 8);
    }

    // Gather the number's characters without the blanks, then convert once. `complete` is how
    // much of `number` forms a number so far, `found.end` where in the text that ends.
    std::string number;
    std::size_t complete = 0;
    Scanned found{0.0, pos, false};
    enum class Stage { Sign, Integer, Fraction, ExponentSign, Exponent } stage = Stage::Sign;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isBlank(c))
            continue;
        if (stage == Stage::Sign && (c == '+' || c == '-')) {
            if (c == '-')
                number += c;
            stage = Stage::Integer;
        } else if (isDigit(c)) {
            number += c;
            found.digits = true;
            if (stage == Stage::Sign)
                stage = Stage::Integer;
            if (stage == Stage::ExponentSign)
                stage = Stage::Exponent;
        } else if (c == '.' && (stage == Stage::Sign || stage == Stage::Integer)) {
            number += c;
            stage = Stage::Fraction;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && found.digits &&
                   (stage == Stage::Integer || stage == Stage::Fraction)) {
            number += 'e';
            stage = Stage::ExponentSign;
        } else if ((c == '+' || c == '-') && stage == Stage::ExponentSign) {
            number += c;
            stage = Stage::Exponent;
        } else {
            break;
        }
        if (found.digits && stage != Stage::ExponentSign && (stage != Stage::Exponent || isDigit(c))) {
            complete = number.size();
            found.end = pos + 1;
        }
    }
    if (found.digits)
        found.value = convertDecimal(number.substr(0, complete));
    return found;
}

}  // namespace

double readNumber(std::string_view text)
{
    return scanNumber(text).value;
}

double readWholeNumber(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        raise(TypeMismatch, kSource);
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // readNumber skips blanks anywhere; a whole number has none inside ("1 2" is two).
    if (text.find_first_of(" \t\r\n") != std::string_view::npos)
        raise(TypeMismatch, kSource);
    const Scanned found = scanNumber(text);
    if (!found.digits || found.end != text.size())
        raise(TypeMismatch, kSource);
    return found.value;
}

std::int32_t roundToInt32(double value)
{
    const double rounded = std::nearbyint(value);  // the default rounding mode: half to even
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        raise(Overflow, kSource);
    return static_cast<std::int32_t>(rounded);
}

}  // namespace automation
