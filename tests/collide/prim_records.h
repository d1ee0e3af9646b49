// Primitive records for the collision tests: oriented boxes and ellipsoids from
// three angles, a centre and three half extents or radii.
#pragma once

#include <array>
#include <cmath>

using t_box = std::array<float, 16>;

// An oriented box record: axes (columns, or rows with `rows`) from the rotation z(c) * y(b) * x(a),
// centre, half extents; the reserved 16th float is 1. An ellipsoid record has the same layout.
inline t_box Box(float a, float b, float c, float x, float y, float z, float h0, float h1, float h2,
                 bool rows = false)
{
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                sc = std::sin(c);
    const float m[3][3] = {{cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
                           {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
                           {-sb, cb * sa, cb * ca}};
    t_box box{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            box[4 * i + j] = rows ? m[j][i] : m[i][j];
    }
    box[3] = x, box[7] = y, box[11] = z, box[12] = h0, box[13] = h1, box[14] = h2, box[15] = 1;
    return box;
}
