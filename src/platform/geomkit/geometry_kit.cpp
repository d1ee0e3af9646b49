// The geometry kit the foundation's geometric helpers use, installed at
// start-up when the platform library is linked.
#include "foundation/geometry_kit.h"
#include "platform/geomkit/box_fit.h"
#include "platform/geomkit/segment_box.h"

namespace {

class CGeometryKit : public IGeometryKit {
public:
    int IntersectSegmentBox(const float origin[3], const float direction[3], const t_kit_box& box,
                            float points[2][3]) override
    {
        return SegmentBoxPoints(origin, direction, box, points);
    }
    int FitBox(const float* points, int count, t_kit_box* box) override
    {
        return FitBoxToPoints(points, count, box);
    }
};

CGeometryKit g_geometry_kit_impl;

[[maybe_unused]] const bool g_geometry_kit_installed = (SetGeometryKit(&g_geometry_kit_impl), true);

}  // namespace
