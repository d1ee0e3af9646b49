// The spread of an instant shot: every shooter that scatters its shots in a
// cone (sentry guns, helicopters, the player) turns its aim direction the
// same way.
#pragma once

#include "foundation/math/vec3.h"

// The aim direction u (unit length) tilted by tilt radians about the horizontal axis
// normalise(u.z, 0, -u.x), then turned by spin radians about u. A vertical u has no horizontal
// axis: only the spin applies (which leaves it as it is).
Vec3 SpreadShotDirection(const Vec3& u, float tilt, float spin);
