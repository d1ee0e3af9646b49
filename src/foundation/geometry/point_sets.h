// Boxes and spheres around strided point arrays (x, y, z floats at the start
// of each element).
#pragma once

#include "foundation/geometry/bounding_types.h"

// The axis-aligned box of the points; with none it stays inverted (1e9 .. -1e9).
void AabbOfPoints(const void* first, int stride, int count, Vec3& min, Vec3& max);

// An oriented box tightly enclosing the points through the geometry kit;
// 1 on success, 0 with no points or no kit (reported).
int FitOrientedBox(const void* first, int stride, int count, ObbRecord& out);

// An enclosing sphere (centre, radius) by Ritter's method in double precision;
// with no points the sphere is all zeros.
void BoundingSphereOfPoints(int count, const void* first, int stride, float sphere[4]);

// BoundingSphereOfPoints of the box's eight corners.
void BoundingSphereOfBox(const Vec3& min, const Vec3& max, float sphere[4]);
