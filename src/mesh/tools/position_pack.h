// The position pack of the mesh tools: positions weld when every coordinate
// differs by at most the tolerance and their cells share a bucket.
#pragma once

#include "foundation/math/vec3.h"
#include "mesh/tools/array_pack2.h"
#include "mesh/tools/weld_hash.h"

#include <cmath>

struct CPositionKeys {
    float tolerance = 0.0f;

    uint32_t Hash(const Vec3& p) const
    {
        const float xyz[3] = {p.x, p.y, p.z};
        return PositionCellHash(xyz);
    }
    bool Equal(const Vec3& a, const Vec3& b) const
    {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
               std::fabs(a.z - b.z) <= tolerance;
    }
};

using CPositionPack = CArrayPack2<Vec3, CPositionKeys>;
