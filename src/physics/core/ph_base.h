// CPhBase: the common root of the physics core's bodies and joints. The core's classes are
// templates on the scalar type; the engine uses the single-precision instances only.
#pragma once

#include "foundation/object/base_object.h"

namespace PHYSICS {

class CPhManager;

class CPhBase : public CBaseObject {
public:
    CPhBase() = default;
};

// Keeps the range check of a value: not NaN and within [-limit, limit].
inline bool PhInRange(float value, float limit) { return value >= -limit && value <= limit; }
inline bool PhVecInRange(const Vec3& v, float limit)
{
    return PhInRange(v.x, limit) && PhInRange(v.y, limit) && PhInRange(v.z, limit);
}

} // namespace PHYSICS
