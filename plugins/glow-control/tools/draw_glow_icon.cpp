// Draws the Glow plug-in's library icon, Glow.bmp, at the path given on the command line.
// Run at build time, so the picture is made by this project, not shipped.

#include "glowing_bulb.h"

#include <QString>

#include <cstdio>

namespace {

// The library entry's picture box is 775 twips, about 52 pixels, square.
constexpr int iconSize = 52;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glow-draw-icon <file.bmp>\n");
        return 2;
    }
    if (!glow_control::drawGlowingBulb(iconSize).save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "glow-draw-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
