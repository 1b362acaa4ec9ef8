/*
 * Pins down how automation values convert. readNumber reads the leading number of a text loosely,
 * while Value conversions accept text only when all of it is one number. toInt32 and toInt16 round
 * half to even and check the range. Failures are observed through errorOf, which runs a lambda and
 * yields the error number it raised, or 0 for none.
 */
#include "automation/error.h"
#include "automation/value.h"

#include "automation/testing/error_of.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace automation;
using automation::testing::errorOf;

// readNumber takes the leading number and ignores the rest. Whitespace between digits is skipped
// ("\t4\n2" gives 42), a comma ends the number ("12,5" gives 12), D works as an exponent mark like
// E, and text with no number gives 0. Hex values that fit in 16 bits read as signed 16-bit
// ("&hFFFF" gives -1), and longer ones as 32-bit ("&H10000" stays 65536, "&HFFFFFFFF" gives -1).
TEST(ReadNumber, ReadsAsThePlatformDoes)
{
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"", 0},          {"7abc", 7},       {"1 2", 12},        {"12.5", 12.5},
        {"  -3", -3},     {"\t4\n2", 42},    {"+8", 8},          {"abc", 0},
        {"1.5e2x", 150},  {"2E", 2},         {"-.5", -0.5},      {"3.", 3},
        {"1e-2", 0.01},   {"1d2", 100},      {"&HFF", 255},      {"&hFFFF", -1},
        {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&O17", 15},    {"&O9", 0},
        {"12,5", 12},     {"- 4", -4},       {"99999999999", 99999999999.0},
        {"nan", 0},       {"inf", 0},        {"+-5", 0},         {"&Hzz", 0},
        {"&H1 junk", 1},  {"1e-400", 0},     {"-1e-400", 0},     {"2e+", 2},
        {"1.5.2", 1.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readNumber(c.text), c.expected) << '"' << c.text << '"';
}

// Only magnitudes beyond range raise Overflow: nine hex digits exceed 32 bits, and 1e400 exceeds a
// double. By contrast, 1e-400 quietly becomes 0.
TEST(ReadNumber, OnlyWhatIsTooLargeOverflows)
{
    EXPECT_EQ(errorOf([] { readNumber("&H100000000"); }), Overflow);
    EXPECT_EQ(errorOf([] { readNumber("1e400"); }), Overflow);
    EXPECT_EQ(errorOf([] { readNumber("-1e400"); }), Overflow);
}

// Unlike readNumber, surrounding spaces are allowed but the rest must be one number. Trailing
// junk, embedded spaces, a bare sign, a dangling exponent, hex without digits and spelled-out nan
// or infinity raise TypeMismatch. Too-large values still raise Overflow, and a subnormal such as
// 4.9e-324 survives.
TEST(Conversions, TextConvertsOnlyWhenItIsOneNumberAsAWhole)
{
    struct Case {
        const char* text;
        double expected;  // or the error number when `error` is set
        bool error = false;
    };
    const Case cases[] = {
        {" 42 ", 42},
        {"+8", 8},
        {"-.5", -0.5},
        {"3.", 3},
        {"1.5e2", 150},
        {"1D2", 100},
        {"2.5E-1", 0.25},
        {"&H10", 16},
        {"&hFFFF", -1},
        {"&O17", 15},
        {"1e-400", 0},
        {"4.9e-324", 4.9e-324},
        {"1e400", Overflow, true},
        {"&H100000000", Overflow, true},
        {"nan", TypeMismatch, true},
        {"inf", TypeMismatch, true},
        {"-Infinity", TypeMismatch, true},
        {"+-5", TypeMismatch, true},
        {"--5", TypeMismatch, true},
        {"&Hzz", TypeMismatch, true},
        {"&H", TypeMismatch, true},
        {"&H1 junk", TypeMismatch, true},
        {"&O8", TypeMismatch, true},
        {"0x10", TypeMismatch, true},
        {"1 2", TypeMismatch, true},
        {"1e", TypeMismatch, true},
        {"1e+", TypeMismatch, true},
        {".", TypeMismatch, true},
        {"-", TypeMismatch, true},
        {"1.5.2", TypeMismatch, true},
        {"12,5", TypeMismatch, true},
        {" ", TypeMismatch, true},
    };
    for (const Case& c : cases) {
        if (c.error)
            EXPECT_EQ(errorOf([&] { Value(c.text).toDouble(); }), c.expected) << '"' << c.text << '"';
        else
            EXPECT_EQ(Value(c.text).toDouble(), c.expected) << '"' << c.text << '"';
    }
}

// Exact halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14, and -2.5 gives -2. The
// range is checked after rounding, so 2147483647.5 overflows while -2147483648.0 fits. Booleans
// give -1 and 0, an empty Value gives 0, and the text "true" reads as a Boolean. NaN counts as
// Overflow and Null as InvalidUseOfNull.
TEST(Conversions, ToInt32RoundsHalfToEvenAndChecksRange)
{
    struct Case {
        Value value;
        std::int32_t expected;  // or the error number when `error` is set
        bool error = false;
    };
    const Case cases[] = {
        {12.5, 12},
        {13.5, 14},
        {-2.5, -2},
        {2.4999, 2},
        {float(0.5f), 0},
        {float(1.5f), 2},
        {True, -1},
        {False, 0},
        {Value(), 0},
        {std::int16_t(-7), -7},
        {"  42 ", 42},
        {"12.5", 12},
        {"&H10", 16},
        {"true", -1},
        {2147483647.0, 2147483647},
        {2147483647.5, Overflow, true},
        {-2147483648.0, -2147483647 - 1},
        {-2147483649.0, Overflow, true},
        {99999999999.0, Overflow, true},
        {std::numeric_limits<double>::quiet_NaN(), Overflow, true},
        {"7abc", TypeMismatch, true},
        {"", TypeMismatch, true},
        {Null{}, InvalidUseOfNull, true},
        {Array{1, 2}, TypeMismatch, true},
    };
    for (const Case& c : cases) {
        if (c.error)
            EXPECT_EQ(errorOf([&] { c.value.toInt32(); }), c.expected) << c.value.toString();
        else
            EXPECT_EQ(c.value.toInt32(), c.expected);
    }
}

// toBool treats any nonzero number as true and accepts the text True. Whole doubles print without
// a decimal point. Asking a number for its object is TypeMismatch, but calling or reading a member
// on a non-object or a null reference is ObjectNotSet.
TEST(Conversions, ToInt16ToBoolToStringAndObjects)
{
    EXPECT_EQ(Value(32767).toInt16(), 32767);
    EXPECT_EQ(errorOf([] { Value(32768).toInt16(); }), Overflow);
    EXPECT_EQ(errorOf([] { Value(-32768.5).toInt16(); }), 0);  // rounds to -32768, which fits

    EXPECT_TRUE(Value(0.1).toBool());
    EXPECT_FALSE(Value(0).toBool());
    EXPECT_TRUE(Value(-1).toBool());
    EXPECT_TRUE(Value("True").toBool());
    EXPECT_FALSE(Value(Empty{}).toBool());
    EXPECT_EQ(errorOf([] { Value("yes").toBool(); }), TypeMismatch);

    EXPECT_EQ(True.bits(), -1);
    EXPECT_EQ(False.bits(), 0);
    EXPECT_EQ(Value(True).type(), Value::Type::Boolean);
    EXPECT_NE(Value(True), Value(-1));  // a Boolean stays a Boolean

    EXPECT_EQ(Value(True).toString(), "True");
    EXPECT_EQ(Value(74).toString(), "74");
    EXPECT_EQ(Value(74.0).toString(), "74");
    EXPECT_EQ(Value(0.25).toString(), "0.25");
    EXPECT_EQ(Value().toString(), "");

    EXPECT_EQ(errorOf([] { Value(5).toObject(); }), TypeMismatch);
    EXPECT_EQ(errorOf([] { Value(5).call("Anything"); }), ObjectNotSet);
    EXPECT_EQ(errorOf([] { Value(Ref<Object>()).get("Width"); }), ObjectNotSet);
}

// raise attaches the standard description for the number along with the given source. An unknown
// number such as 123456 falls back to the generic application-defined description.
TEST(Errors, CarryNumberChineseDescriptionAndSource)
{
    try {
        raise(KeyAlreadyExists, "GlowPlugin");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 457);
        EXPECT_EQ(e.description(), "此键已经与该集合的一个元素相关联");
        EXPECT_EQ(e.source(), "GlowPlugin");
    }
    EXPECT_EQ(standardDescription(9), "下标越界");
    EXPECT_EQ(standardDescription(123456), "应用程序定义的错误或对象定义的错误");
}
