// What the foundation's geometric helpers need of the geometry kit, which the
// platform library installs at start-up with SetGeometryKit: the intersection
// of a segment with an oriented box and an oriented box around a point set.
// Until a kit is installed those helpers report failure.
#pragma once

// Oriented box as the kit takes and gives it.
struct t_kit_box {
    float centre[3];
    float axes[3][3];  // three orthonormal axes
    float extents[3];  // half extents along the axes
};

class IGeometryKit {
public:
    virtual ~IGeometryKit() = default;
    // Points where the segment origin + t direction (0 <= t <= 1) meets the
    // solid box: the ends of the part inside it, 0, 1 or 2 points in order of t.
    virtual int IntersectSegmentBox(const float origin[3], const float direction[3],
                                    const t_kit_box& box, float points[2][3]) = 0;
    // A tight oriented box enclosing the count packed points (x, y, z each);
    // 0 when count < 1.
    virtual int FitBox(const float* points, int count, t_kit_box* box) = 0;
};

// The installed kit, or null.
IGeometryKit* GetGeometryKit();

// Installs the kit (null removes it).
void SetGeometryKit(IGeometryKit* kit);
