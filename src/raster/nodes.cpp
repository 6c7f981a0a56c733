// Model 14: a white pixel at each vertex's rounded screen position inside the
// frame buffer; vertices off the buffer are skipped.
#include "raster/internal/nodes.h"

#include <cstddef>

#include "core/convert.h"

void DrawNodes(const Vec3* viewVertices, uint32_t count, const RasterTarget& target)
{
    if (!viewVertices || !target.frame)
        return;
    uint32_t* const frame = target.frame;
    const int width = target.width;
    // A strip writes its own rows only.
    const int firstRow = target.stripYmin > 0 ? target.stripYmin : 0;
    const int endRow = target.stripYmax < target.height ? target.stripYmax : target.height;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3& v = viewVertices[i];
        // A NaN position names no pixel (the conversion would give 0).
        if (v.x != v.x || v.y != v.y)
            continue;
        const int32_t x = roundToInt(v.x), y = roundToInt(v.y);
        if (x >= 0 && x < width && y >= firstRow && y < endRow)
            frame[ptrdiff_t(y) * width + x] = nodeColour;
    }
}
