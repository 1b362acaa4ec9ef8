#pragma once

#include "imaging/export.hpp"
#include "imaging/image.hpp"

namespace imaging {

// Gives every fully transparent pixel the colour of the nearest pixel that is not (Euclidean
// distance between pixel centres; of equally near ones, the one in the lower column, then the
// lower row), alpha unchanged. Filtering and mip-mapping a texture blend transparent
// pixels' colours into its edges; with the edge's own colour there, no light or dark halo
// shows. A picture without a visible pixel is left as it is.
IMAGING_API void pad_transparent_edges(Image& image);

}  // namespace imaging
