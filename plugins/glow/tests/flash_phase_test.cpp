// The flash option's modulation of opacity and glow size, phase by phase.
#include "operator.h"

#include "automation/error.h"

#include <gtest/gtest.h>

#include <climits>

using glow::Operator::GlowStrength;
using glow::Operator::modulate;

// Every case starts from opacity 50 and size 6; phases repeat every four, so 5 acts as 1 and -1 as
// 3, where 1 adds 10 and 1, 3 subtracts them, and 0, 2 or no flash change nothing.
TEST(FlashPhase, ModulatesOpacityAndSizeInAFourPhaseCycle)
{
    struct Case {
        bool flash;
        std::int32_t phase;
        GlowStrength expected;
    };
    const Case cases[] = {
        {false, 1, {50, 6}}, {false, 3, {50, 6}}, {true, 0, {50, 6}}, {true, 1, {60, 7}},
        {true, 2, {50, 6}},  {true, 3, {40, 5}},  {true, 5, {60, 7}}, {true, -1, {40, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modulate(50, 6, c.flash, c.phase), c.expected) << c.flash << " phase " << c.phase;
}

TEST(FlashPhase, NeitherValueIsClampedButBothStayWithin32Bits)
{
    EXPECT_EQ(modulate(95, 0, true, 1), (GlowStrength{105, 1}));
    EXPECT_EQ(modulate(5, 0, true, 3), (GlowStrength{-5, -1}));
    // Returns the automation error number f raises, or 0 if it returns normally.
    const auto error = [](auto&& f) {
        try {
            f();
        } catch (const automation::Error& e) {
            return e.number();
        }
        return 0;
    };
    // INT_MAX + 10 and INT_MIN - 1 do not fit in 32 bits, so both raise Overflow instead of
    // wrapping.
    EXPECT_EQ(error([] { modulate(INT_MAX, 6, true, 1); }), automation::Overflow);
    EXPECT_EQ(error([] { modulate(50, INT_MIN, true, 3); }), automation::Overflow);
    EXPECT_EQ(modulate(INT_MAX, INT_MIN, false, 1), (GlowStrength{INT_MAX, INT_MIN}));
}
