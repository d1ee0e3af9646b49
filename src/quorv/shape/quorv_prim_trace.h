// The segment test of one compiled primitive record (PrimRecord) of a shape's tree, in the shape
// frame: the fraction t of the segment start + t * dir at which it first meets the primitive, or,
// for a two-sided trace starting inside a closed primitive, leaves it. Acceptance against the
// segment's end and the best hit so far is the caller's. Single precision, no allocation.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

// The state of one shape trace (built on the caller's stack).
struct t_shape_trace {
    const float* start = nullptr;
    const float* end = nullptr;
    bool one_sided = true;          // the query's two-sided bit is clear
    float best = 1.0f;              // smallest accepted fraction so far
    const int32_t* best_record = nullptr;  // the record that gave it
    Vec3 dir;                       // end - start, not normalised
};

// Fractions of TracePrimitive that are no hit.
constexpr float kTraceMiss = -1.0f;
constexpr float kTraceWallMiss = -2e21f;
constexpr float kTraceNoTest = 2e21f;
// Degenerate-direction, discriminant, determinant and tolerance threshold.
constexpr float kTraceEpsilon = 1e-5f;

// The fraction at which the segment meets the record's primitive: capsules, cylinders, spheres,
// oriented boxes, triangles and walls have a test; a miss is kTraceMiss (kTraceWallMiss for a
// wall), every other kind (cones among them) kTraceNoTest. Reads only the record and the state.
float TracePrimitive(const int32_t* record, const t_shape_trace& state);
