// The two actions the plug-in plays, read back field by field from the engine's record of
// what was played.
#include "glow_fixture.h"

using namespace automation;
using namespace glow_test;

namespace {

class PlayedDescriptors : public ::testing::Test {
protected:
    Value app = engineApplication();
    TempFolder folder;

    Value id(const char* code) { return app.call("CharIDToTypeID", {code}); }

    void expectKeys(const Value& descriptor, std::initializer_list<const char*> codes)
    {
        ASSERT_EQ(descriptor.get("Count"), Value(static_cast<std::int32_t>(codes.size())));
        std::int32_t i = 0;
        for (const char* code : codes)
            EXPECT_EQ(descriptor.call("GetKey", {i++}), id(code)) << "field " << i << " \"" << code << '"';
    }
    void expectUnitDouble(const Value& d, const char* key, const char* unit, double value)
    {
        EXPECT_EQ(d.call("GetUnitDoubleType", {id(key)}), id(unit)) << key;
        EXPECT_EQ(d.call("GetUnitDoubleValue", {id(key)}), Value(value)) << key;
    }
    void expectEnumerated(const Value& d, const char* key, const char* type, const char* value)
    {
        EXPECT_EQ(d.call("GetEnumerationType", {id(key)}), id(type)) << key;
        EXPECT_EQ(d.call("GetEnumerationValue", {id(key)}), id(value)) << key;
    }
    Value object(const Value& d, const char* key, const char* cls)
    {
        EXPECT_EQ(d.call("GetObjectType", {id(key)}), id(cls)) << key;
        return d.call("GetObjectValue", {id(key)});
    }

    void expectSelection(const Array& played)
    {
        EXPECT_EQ(played[0], id("setd"));
        EXPECT_EQ(played[2], Value(3));
        const Value& d = played[1];
        expectKeys(d, {"null", "T   ", "Tlrn", "AntA", "Cntg"});
        Value target = d.call("GetReference", {id("null")});
        ASSERT_EQ(target.get("Count"), Value(1));
        EXPECT_EQ(target.call("GetDesiredClass", {0}), id("Chnl"));
        EXPECT_EQ(target.call("GetProperty", {0}), id("fsel"));
        Value point = object(d, "T   ", "Pnt ");
        expectKeys(point, {"Hrzn", "Vrtc"});
        expectUnitDouble(point, "Hrzn", "#Pxl", 0.0);
        expectUnitDouble(point, "Vrtc", "#Pxl", 0.0);
        EXPECT_EQ(d.call("GetInteger", {id("Tlrn")}), Value(20));
        EXPECT_EQ(d.call("GetBoolean", {id("AntA")}), Value(True));
        EXPECT_EQ(d.call("GetBoolean", {id("Cntg")}), Value(False));
    }

    void expectOuterGlow(const Array& played, double red, double green, double blue, double size)
    {
        EXPECT_EQ(played[0], id("setd"));
        EXPECT_TRUE(played[2].isEmpty());
        const Value& d = played[1];
        expectKeys(d, {"null", "T   "});
        Value target = d.call("GetReference", {id("null")});
        ASSERT_EQ(target.get("Count"), Value(2));
        EXPECT_EQ(target.call("GetDesiredClass", {0}), id("Prpr"));
        EXPECT_EQ(target.call("GetProperty", {0}), id("Lefx"));
        EXPECT_EQ(target.call("GetDesiredClass", {1}), id("Lyr "));
        EXPECT_EQ(target.call("GetEnumeratedType", {1}), id("Ordn"));
        EXPECT_EQ(target.call("GetEnumeratedValue", {1}), id("Trgt"));

        Value effects = object(d, "T   ", "Lefx");
        expectKeys(effects, {"Scl ", "OrGl"});
        expectUnitDouble(effects, "Scl ", "#Prc", 100.0);

        Value glow = object(effects, "OrGl", "OrGl");
        expectKeys(glow, {"enab", "Md  ", "Clr ", "Opct", "GlwT", "Ckmt", "blur", "Nose", "ShdN", "AntA", "TrnS", "Inpr"});
        EXPECT_EQ(glow.call("GetBoolean", {id("enab")}), Value(True));
        expectEnumerated(glow, "Md  ", "BlnM", "Scrn");
        Value colour = object(glow, "Clr ", "RGBC");
        expectKeys(colour, {"Rd  ", "Grn ", "Bl  "});
        EXPECT_EQ(colour.call("GetDouble", {id("Rd  ")}), Value(red));
        EXPECT_EQ(colour.call("GetDouble", {id("Grn ")}), Value(green));
        EXPECT_EQ(colour.call("GetDouble", {id("Bl  ")}), Value(blue));
        expectUnitDouble(glow, "Opct", "#Prc", 75.0);
        expectEnumerated(glow, "GlwT", "BETE", "SfBL");
        expectUnitDouble(glow, "Ckmt", "#Pxl", 0.0);
        expectUnitDouble(glow, "blur", "#Pxl", size);
        expectUnitDouble(glow, "Nose", "#Prc", 0.0);
        expectUnitDouble(glow, "ShdN", "#Prc", 0.0);
        EXPECT_EQ(glow.call("GetBoolean", {id("AntA")}), Value(False));
        expectUnitDouble(glow, "Inpr", "#Prc", 50.0);

        Value contour = object(glow, "TrnS", "ShpC");
        expectKeys(contour, {"Nm  ", "Crv "});
        EXPECT_EQ(contour.call("GetString", {id("Nm  ")}), Value("默认值"));
        Value curve = contour.call("GetList", {id("Crv ")});
        ASSERT_EQ(curve.get("Count"), Value(2));
        for (std::int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(curve.call("GetObjectType", {i}), id("CrPt"));
            Value point = curve.call("GetObjectValue", {i});
            expectKeys(point, {"Hrzn", "Vrtc"});
            EXPECT_EQ(point.call("GetDouble", {id("Hrzn")}), Value(i * 255.0));
            EXPECT_EQ(point.call("GetDouble", {id("Vrtc")}), Value(i * 255.0));
        }
    }
};

}  // namespace

TEST_F(PlayedDescriptors, SelectionAndOuterGlowCarryEveryFieldInOrder)
{
    struct Case {
        std::int32_t colour;
        std::int32_t length;
        bool flash;
        double red, green, blue, size;
    };
    const Case cases[] = {
        {16744512, 6, false, 64, 128, 255, 6.0},
        {0, 0, false, 0, 0, 0, 0.0},
        {16777215, 7, false, 255, 255, 255, 7.0},
        {16711935, 6, true, 255, 0, 255, 6.0},  // a flashing glow at its first phase
        {-1, 6, false, 255, 0, 0, 6.0},  // truncating division leaves only the low byte of -1
    };
    const auto source = savePng(imaging::Image(8, 4, {10, 200, 10}, 255), folder.path() / "source.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        Value glow = newGlow();
        glow.set("Parameters", Value(glowParameters(c.flash, c.colour, 50, c.length)));
        Value result = glow.call("Execute", {app.call("Open", {source.string()})});

        Value played = app.get("PlayedActions");
        const std::int32_t last = played.get("Count").toInt32();
        ASSERT_GE(last, 2);
        expectSelection(played.call("Item", {last - 1}).toArray());
        expectOuterGlow(played.call("Item", {last}).toArray(), c.red, c.green, c.blue, c.size);
        result.call("Close", {2});
    }
}
