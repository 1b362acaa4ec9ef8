// What the two actions the plug-in plays do to the engine's document, colour by colour: the
// wand selection (every pixel like the transparent corner, anywhere, within a tolerance) that
// the tint fills, and the Outer Glow of the image layer, its colour and its reach.
#include "glow_fixture.h"

using namespace automation;
using namespace glow_test;

namespace {

// 40 x 30, transparent, with an opaque green 10 x 10 block at (15, 10) that has a 4 x 4 hole
// at (18, 13), and above the block two loose pixels: one nearly clear (alpha 15, within the
// wand's tolerance of the clear corner), one nearly opaque (alpha 200).
imaging::Image blockWithHole()
{
    imaging::Image image(40, 30, {0, 0, 0}, 0);
    for (int y = 10; y < 20; ++y)
        for (int x = 15; x < 25; ++x) {
            std::uint8_t* p = image.row(y) + 4 * x;
            p[0] = 10, p[1] = 200, p[2] = 10;
            p[3] = x >= 18 && x < 22 && y >= 13 && y < 17 ? 0 : 255;
        }
    for (auto [x, alpha] : {std::pair{17, 15}, {22, 200}}) {
        std::uint8_t* p = image.row(5) + 4 * x;
        p[0] = 10, p[1] = 200, p[2] = 10, p[3] = static_cast<std::uint8_t>(alpha);
    }
    return image;
}

// Where the source's pixels land in the result.
constexpr int kShift = 5;

}  // namespace

TEST(PlayedActions, TheTintFillsTheWandSelectionAndTheGlowTakesItsColourAndSize)
{
    struct Case {
        std::int32_t colour;
        std::int32_t length;
        bool flash;
        Pixel shade;  // glow and tint colour, alpha left 0
    };
    const Case cases[] = {
        {16744512, 6, false, {64, 128, 255, 0}},
        {0, 0, false, {0, 0, 0, 0}},
        {16777215, 7, false, {255, 255, 255, 0}},
        {16711935, 6, true, {255, 0, 255, 0}},  // a flashing glow at its first phase
        {-1, 6, false, {255, 0, 0, 0}},  // truncating division leaves only the low byte of -1
    };
    Value app = engineApplication();
    TempFolder folder;
    const auto source = savePng(blockWithHole(), folder.path() / "source.png");
    int renders = 0;
    const auto render = [&](const Value& document) {
        const auto path = saveCopy(document, folder.path() / ("render" + std::to_string(renders++) + ".png"));
        return imaging::read_png_file(path).image;
    };
    const auto shade = [](Pixel p) { return Pixel{p.r, p.g, p.b, 0}; };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        Value glow = newGlow();
        glow.set("Parameters", Value(glowParameters(c.flash, c.colour, 50, c.length)));
        Value result = glow.call("Execute", {app.call("Open", {source.string()})});

        // The tint layer alone: the colour at half opacity over the block and the nearly opaque
        // pixel; the hole, the nearly clear pixel and the margin were selected with the corner.
        result.get("Layers", {2}).let("Visible", False);
        const imaging::Image tint = render(result);
        for (auto [x, y] : {std::pair{15, 10}, {24, 19}, {17, 13}, {22, 16}, {22, 5}})
            EXPECT_EQ(at(tint, x + kShift, y + kShift), (Pixel{c.shade.r, c.shade.g, c.shade.b, 128})) << x << ',' << y;
        for (auto [x, y] : {std::pair{18, 13}, {21, 16}, {17, 5}, {14, 10}, {0, 0}, {39, 29}})
            EXPECT_EQ(at(tint, x + kShift, y + kShift).a, 0) << x << ',' << y;

        // The image layer alone: the glow in its colour next to the block's left edge, reaching
        // about as far as its size and no farther.
        result.get("Layers", {1}).let("Visible", False);
        result.get("Layers", {2}).let("Visible", True);
        const imaging::Image image = render(result);
        const int edge = 15 + kShift, row = 15 + kShift;
        EXPECT_EQ(at(image, edge, row), (Pixel{10, 200, 10, 255}));
        if (c.length == 0) {
            EXPECT_EQ(at(image, edge - 1, row).a, 0);
        } else {
            for (const int distance : {1, c.length - 1}) {
                const Pixel glowing = at(image, edge - distance, row);
                EXPECT_GT(glowing.a, 0) << distance;
                EXPECT_EQ(shade(glowing), c.shade) << distance;
            }
            EXPECT_EQ(at(image, edge - c.length - 1, row).a, 0);
        }
        result.call("Close", {2});
    }
}
