// Draws an effect plug-in's library icon, NAME.bmp, at the path given on the command line, from
// the emblem the plug-in's control shows. Run at build time, so the picture is made by this
// project, not shipped.

#include "effect_kit/emblem.h"

#include <QString>

#include <cstdio>

namespace {

// The library entry's picture box is 775 twips, about 52 pixels, square.
constexpr int iconSize = 52;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.bmp>\n", argv[0]);
        return 2;
    }
    if (!effect_kit::drawEmblem(iconSize).save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
