// The Stroke object on real documents of the imaging engine: the canvas it grows, the stroke
// it draws, what becomes of the source, and parameters refused before the engine is touched.
#include "effect_plugin_fixture.h"

using namespace automation;
using namespace effect_test;

namespace {

constexpr std::int32_t kBlue = 0xFF0000;  // 0x00BBGGRR
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBluePixel{0, 0, 255, 255};
// What a fully transparent pixel reads as in a render.
constexpr Pixel kClear{255, 255, 255, 0};

// Builds parameters under the table's keys with the colour always blue; opacity defaults to its
// largest value, 100.
Parameters strokeParameters(std::int32_t size, std::int32_t position, std::int32_t opacity = 100)
{
    return {{"Color", Value(kBlue)}, {"Size", Value(size)}, {"Opacity", Value(opacity)}, {"Position", Value(position)}};
}

// Each test gets its own Stroke object, created after registering the plug-in library.
class StrokeExecute : public ::testing::Test, protected EngineSession {
protected:
    Value stroke = [] {
        registerPlugin("Stroke", PLUGIN_LIBRARY);
        return create("StrokePlugin.Stroke");
    }();

    // Puts a fresh collection in the object each time, so no parameters carry over from an earlier
    // call.
    Value run(const Parameters& parameters, const Value& source)
    {
        stroke.set("Parameters", Value(collection(parameters)));
        return stroke.call("Execute", {source});
    }
    Value redBlock() { return open(blockPicture(10, 8, 0, 0, 10, 8, kRed)); }
};

// The margins follow canvasMargin. Size 3 outside gives 3, so the canvas is 16 x 14; inside gives
// 0. Centre gives (3 + 1) / 2 = 2 for size 3 and (4 + 1) / 2 = 2 for size 4.
TEST_F(StrokeExecute, GrowsTheCanvasByWhatThePositionNeedsAndDrawsTheStroke)
{
    struct Case {
        const char* what;
        std::int32_t size, position;
        int margin;
        std::vector<std::pair<int, Pixel>> middleRow;  // x from the picture's left edge
        Pixel corner;  // of the canvas: the stroke's corner is round
    };
    const Case cases[] = {
        {"outside", 3, 0, 3, {{-3, kBluePixel}, {-1, kBluePixel}, {0, kRed}}, kClear},
        {"inside", 3, 1, 0, {{0, kBluePixel}, {2, kBluePixel}, {3, kRed}}, kBluePixel},
        // Half a pixel of the band on either side of the pixel edge, which the share rounds to 128.
        {"centre, odd", 3, 2, 2, {{-2, Pixel{0, 0, 255, 128}}, {-1, kBluePixel}, {1, Pixel{127, 0, 128, 255}}, {2, kRed}},
         kClear},
        {"centre, even", 4, 2, 2, {{-2, kBluePixel}, {1, kBluePixel}, {2, kRed}}, Pixel{0, 0, 255, 97}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Value source = redBlock();
        const auto documents = documentCount();
        const Value result = run(strokeParameters(c.size, c.position), source);
        EXPECT_EQ(result.get("Width").toDouble(), 10 + 2 * c.margin);
        EXPECT_EQ(result.get("Height").toDouble(), 8 + 2 * c.margin);
        EXPECT_EQ(result.get("Layers").get("Count").toInt32(), 2);  // the clear layer under the pasted one
        EXPECT_FALSE(isOpen(source));
        // The source is closed and the result opened, so the number of open documents is the same
        // as before.
        EXPECT_EQ(documentCount(), documents);
        const imaging::Image image = render(result);
        for (const auto& [x, pixel] : c.middleRow)
            EXPECT_EQ(at(image, c.margin + x, c.margin + 4), pixel) << "x " << x;
        EXPECT_EQ(at(image, 0, 0), c.corner);
        result.call("Close", {2});
    }
}

// Each case hands expectRefusedUnchanged the part of the error message it must contain.
TEST_F(StrokeExecute, BadParametersFailBeforeTheEngineIsTouched)
{
    struct Bad {
        const char* what;
        Parameters parameters;
        const char* says;
    };
    const Bad cases[] = {
        {"no size", {{"Color", Value(kBlue)}, {"Opacity", Value(100)}, {"Position", Value(0)}}, "缺少 Stroke 参数“Size”"},
        {"size 0", strokeParameters(0, 0), "Stroke 参数“Size”为 0，必须在 1 到 250 之间"},
        {"size 251", strokeParameters(251, 0), "“Size”为 251"},
        {"opacity 101", strokeParameters(3, 0, 101), "“Opacity”为 101"},
        {"a fourth position", strokeParameters(3, 3), "“Position”为 3，必须在 0 到 2 之间"},
        {"a colour that is not one",
         {{"Color", Value(-1)}, {"Size", Value(3)}, {"Opacity", Value(100)}, {"Position", Value(0)}}, "“Color”为 -1"},
        {"a size that is no number",
         {{"Color", Value(kBlue)}, {"Size", Value("三")}, {"Opacity", Value(100)}, {"Position", Value(0)}}, "“Size”"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefusedUnchanged([&](const Value& source) { run(c.parameters, source); }, redBlock(), "StrokePlugin.Stroke", c.says);
    }
}

// The wrapped document fails with DeviceIoError after the copy has been made; the copy must be
// closed again, so the count is unchanged.
TEST_F(StrokeExecute, ALinkThatFailsAfterMakingItsDocumentClosesIt)
{
    const Value real = redBlock();
    const auto documents = documentCount();
    stroke.set("Parameters", Value(collection(strokeParameters(2, 0))));
    EXPECT_EQ(automation::testing::errorOf([&] { stroke.call("Execute", {Value(make<DocumentThatWillNotClose>(real))}); }),
              DeviceIoError);
    EXPECT_EQ(documentCount(), documents);
    ASSERT_TRUE(isOpen(real));  // the source stays with its owner
    real.call("Close", {2});
}

TEST_F(StrokeExecute, AClearTextureComesOutClearOnItsLargerCanvas)
{
    // Size 2 outside gives a margin of 2, so a 6 x 4 source becomes 10 x 8. With no opaque pixel,
    // no stroke is drawn.
    const Value result = run(strokeParameters(2, 0), open(imaging::Image(6, 4, {0, 0, 0}, 0)));
    const imaging::Image image = render(result);
    ASSERT_EQ(image.width(), 10);
    ASSERT_EQ(image.height(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(at(image, x, y), kClear) << x << ", " << y;
    result.call("Close", {2});
}

TEST_F(StrokeExecute, NamesItselfAndKeepsTheCollectionItWasHanded)
{
    EXPECT_EQ(stroke.get("Name"), Value("Stroke"));
    const auto parameters = collection(strokeParameters(2, 0));
    stroke.set("Parameters", Value(parameters));
    stroke.call("appendParameter", {Value(1), Value("Extra")});
    // appendParameter adds to the collection that was handed in, taking it from 4 items to 5.
    EXPECT_EQ(parameters->count(), 5);
    stroke.let("Confirmed", True);
    EXPECT_EQ(stroke.get("Confirmed"), Value(True));
}

}  // namespace
