// The six views of a point light's depth cube: for each Direct3D cube-map
// face (+X, -X, +Y, -Y, +Z, -Z) a view-projection from a camera at the
// origin and its six normalised frustum planes. The projection covers a face
// of `size` texels with half a texel of overlap: field of view 2 atan(b /
// (b - 1)) with b = size / 2 in both directions, near 1, far 9999, the
// window shifted by a texel's worth (left -e - e/size, right e - e/size,
// bottom -e + e/size, top e + e/size, e the half-extent at the near plane).
// The shadow-buffer renderer computes them once for its cube size; a light
// at p draws face f with ViewProj = faces.view_proj[f] x translation(-p).
#pragma once

#include "foundation/math/matrix44.h"

struct t_sb_cube_faces {
    Matrix44 view_proj[6];
    float planes[6][6][4];  // per face: inside where a x + b y + c z + d >= 0
};

// The face projection for a face of `size` texels (column vectors, depth 0..1).
Matrix44 SBCubeFaceProjection(int size);
// The six face views (projection x face view) and their planes.
t_sb_cube_faces SBComputeCubeFaces(int size);
