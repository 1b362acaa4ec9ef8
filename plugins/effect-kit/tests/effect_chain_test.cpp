// A chain Glow → Stroke → Drop Shadow run as the window and texmill-batch run one file: each
// link starts from the whole picture the one before made, so all three effects show in the
// result, each where it belongs.
#include "effect_plugin_fixture.h"

#include "batch/chain_runner.h"

using namespace effect_test;

namespace {

constexpr std::int32_t kGreen = 0x00FF00, kBlue = 0xFF0000;  // 0x00BBGGRR

batch::Link link(const char* name, std::vector<batch::Parameter> parameters)
{
    return {name, std::string(name) + "Plugin." + name, std::move(parameters)};
}

TEST(EffectChain, GlowThenStrokeThenDropShadowShowsAllThree)
{
    registerPlugin("Glow", GLOW_LIBRARY);
    registerPlugin("Stroke", STROKE_LIBRARY);
    registerPlugin("DropShadow", DROP_SHADOW_LIBRARY);
    EngineSession session;

    batch::Chain chain;
    chain.links = {
        link("Glow", {{"Flash", false}, {"Color", kGreen}, {"Opacity", 50}, {"Length", 3}}),
        link("Stroke", {{"Color", kBlue}, {"Size", 2}, {"Opacity", 100}, {"Position", 0}}),
        link("DropShadow",
             {{"Color", 0}, {"Opacity", 100}, {"Angle", 90}, {"Distance", 6}, {"Spread", 0}, {"Size", 0}}),
    };
    // A white 8 x 8 square on a transparent 16 x 16 texture.
    const auto source = session.folder() / "square.png";
    imaging::PngEncoder encoder;
    imaging::save_file_atomically(source, encoder.encode(blockPicture(16, 16, 4, 4, 8, 8, {255, 255, 255, 255})));
    const auto output = session.folder() / "result.png";

    batch::ChainRunner(chain).run(source.string(), output.string());

    const imaging::Image image = imaging::read_png_file(output).image;
    // Glow: 5 pixels a side; Stroke: 2; Drop Shadow: 6 away, unblurred, so 6 + 0 + 1.
    const int glow = 5, stroke = 2, shadow = 7;
    ASSERT_EQ(image.width(), 16 + 2 * (glow + stroke + shadow));
    ASSERT_EQ(image.height(), image.width());
    const int square = glow + stroke + shadow + 4;  // where the square's top left now is
    const int middle = square + 4;

    // The square is tinted by the glow's half-opacity green: 255 * (1 - 128 / 255) = 127.
    EXPECT_EQ(at(image, middle, middle), (Pixel{127, 255, 127, 255}));
    // Right beside it the half-transparent glow lies over the stroke that fills in behind it:
    // green and blue, opaque together.
    const Pixel beside = at(image, square - 1, middle);
    EXPECT_GT(beside.g, 100) << beside;
    EXPECT_GT(beside.b, 100) << beside;
    EXPECT_EQ(beside.a, 255) << beside;
    // One further out, where the glow is faint, the stroke's blue is nearly all there is.
    const Pixel band = at(image, square - 2, middle);
    EXPECT_GT(band.b, 200) << band;
    EXPECT_EQ(band.a, 255) << band;
    // The shadow: the picture's lowest opaque row moved 6 down is black, and nothing is cut
    // off at the canvas's edge.
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y)
        if (at(image, middle, y).b > 200 && at(image, middle, y).a == 255)
            lowest = y;
    ASSERT_GE(lowest, 0);
    EXPECT_EQ(at(image, middle, lowest + 6), (Pixel{0, 0, 0, 254}));
    EXPECT_EQ(at(image, middle, image.height() - 1).a, 0);
}

}  // namespace
