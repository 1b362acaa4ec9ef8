// The Drop Shadow object on real documents of the imaging engine: the canvas it grows from its
// distance and size, the shadow it casts, and parameters refused before the engine is touched.
#include "effect_plugin_fixture.h"

using namespace automation;
using namespace effect_test;

namespace {

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kClear{255, 255, 255, 0};

Parameters shadowParameters(std::int32_t angle, std::int32_t distance, std::int32_t size, std::int32_t opacity = 100,
                            std::int32_t spread = 0)
{
    return {{"Color", Value(0)},         {"Opacity", Value(opacity)}, {"Angle", Value(angle)},
            {"Distance", Value(distance)}, {"Spread", Value(spread)},   {"Size", Value(size)}};
}

class DropShadowExecute : public ::testing::Test, protected EngineSession {
protected:
    Value shadow = [] {
        registerPlugin("DropShadow", PLUGIN_LIBRARY);
        return create("DropShadowPlugin.DropShadow");
    }();

    Value run(const Parameters& parameters, const Value& source)
    {
        shadow.set("Parameters", Value(collection(parameters)));
        return shadow.call("Execute", {source});
    }
    Value redSquare() { return open(blockPicture(10, 10, 0, 0, 10, 10, kRed)); }
};

TEST_F(DropShadowExecute, AFarShadowGetsTheRoomItNeedsAndLandsWhereTheAngleSays)
{
    struct Case {
        const char* what;
        Parameters parameters;
        int margin;
        std::vector<std::pair<std::pair<int, int>, Pixel>> expected;  // from the picture's top left
    };
    const Pixel black{0, 0, 0, 254};  // the edge fade keeps a full shadow a level under opaque
    const Case cases[] = {
        // Light from above, 20 pixels: the shadow's far edge is 20 below the picture's, inside the canvas.
        {"20 pixels down", shadowParameters(90, 20, 0), 21,
         {{{5, 9}, kRed}, {{5, 15}, kClear}, {{5, 20}, Pixel{0, 0, 0, 251}}, {{5, 25}, black}, {{5, 29}, Pixel{0, 0, 0, 251}}, {{5, 30}, kClear},
          {{-1, 25}, kClear}}},
        // Light from the right, soft: nothing at the canvas edge.
        {"8 pixels left, soft", shadowParameters(0, 8, 6), 15, {{{-15, 5}, kClear}, {{5, 5}, kRed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Value source = redSquare();
        const auto documents = documentCount();
        const Value result = run(c.parameters, source);
        EXPECT_EQ(result.get("Width").toDouble(), 10 + 2 * c.margin);
        EXPECT_EQ(result.get("Height").toDouble(), 10 + 2 * c.margin);
        EXPECT_FALSE(isOpen(source));
        EXPECT_EQ(documentCount(), documents);
        const imaging::Image image = render(result);
        if (c.margin == 15) {
            // The soft edge is about half the shadow where the moved picture's edge lies.
            const Pixel edge = at(image, c.margin - 8, c.margin + 5), middle = at(image, c.margin - 4, c.margin + 5);
            EXPECT_EQ(edge.r + edge.g + edge.b, 0);
            EXPECT_GT(edge.a, 100);
            EXPECT_LT(edge.a, 160);
            EXPECT_GT(middle.a, 230);
        }
        for (const auto& [point, pixel] : c.expected)
            EXPECT_EQ(at(image, c.margin + point.first, c.margin + point.second), pixel)
                << point.first << ", " << point.second;
        // Nothing of the shadow is cut off: the canvas's edges stay clear.
        for (int i = 0; i < image.width(); ++i) {
            EXPECT_EQ(at(image, i, 0).a, 0);
            EXPECT_EQ(at(image, i, image.height() - 1).a, 0);
            EXPECT_EQ(at(image, 0, i).a, 0);
            EXPECT_EQ(at(image, image.width() - 1, i).a, 0);
        }
        result.call("Close", {2});
    }
}

TEST_F(DropShadowExecute, TheLargestShadowStillEndsInsideItsCanvas)
{
    // The softest, farthest shadow along a diagonal, where the blur reaches farthest.
    const Value result = run(shadowParameters(-45, 30, 250, 100, 0), redSquare());
    const imaging::Image image = render(result);
    for (int i = 0; i < image.width(); ++i) {
        ASSERT_EQ(at(image, i, image.height() - 1).a, 0) << i;
        ASSERT_EQ(at(image, image.width() - 1, i).a, 0) << i;
    }
    result.call("Close", {2});
}

TEST_F(DropShadowExecute, BadParametersFailBeforeTheEngineIsTouched)
{
    struct Bad {
        const char* what;
        Parameters parameters;
        const char* says;
    };
    Parameters noColour = shadowParameters(120, 5, 5);
    noColour.erase(noColour.begin());
    const Bad cases[] = {
        {"no colour", noColour, "缺少 DropShadow 参数“Color”"},
        {"an angle beyond a half turn", shadowParameters(181, 5, 5), "DropShadow 参数“Angle”为 181，必须在 -180 到 180 之间"},
        {"a negative distance", shadowParameters(120, -1, 5), "“Distance”为 -1"},
        {"too far", shadowParameters(120, 1001, 5), "“Distance”为 1001"},
        {"too soft", shadowParameters(120, 5, 251), "“Size”为 251"},
        {"opacity 101", shadowParameters(120, 5, 5, 101), "“Opacity”为 101"},
        {"spread 101", shadowParameters(120, 5, 5, 75, 101), "“Spread”为 101"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefusedUnchanged([&](const Value& source) { run(c.parameters, source); }, redSquare(), "DropShadowPlugin.DropShadow", c.says);
    }
}

TEST_F(DropShadowExecute, ALinkThatFailsAfterMakingItsDocumentClosesIt)
{
    const Value real = redSquare();
    const auto documents = documentCount();
    shadow.set("Parameters", Value(collection(shadowParameters(120, 5, 5))));
    EXPECT_EQ(automation::testing::errorOf(
                  [&] { shadow.call("Execute", {Value(make<DocumentThatWillNotClose>(real))}); }),
              DeviceIoError);
    EXPECT_EQ(documentCount(), documents);
    ASSERT_TRUE(isOpen(real));
    real.call("Close", {2});
}

}  // namespace
