// The shared end of the face-based contact generators: an incident polygon is
// clipped to the reference face's outline in the face's plane, and the clipped
// points on or below the plane become contacts, thinned to the caller's room by
// angle order around the contact polygon.
//
// Plane coordinates: a point p of the reference face's frame (origin p0, unit u and
// v in the plane, unit outward normal n) is (x, y) = ((p - p0).u, (p - p0).v) with
// the height h = (p - p0).n; h < 0 lies inside the reference solid.
#pragma once

#include "collide/prim_types.h"
#include "foundation/math/matrix44.h"

#include <cstdint>

// Room of the clipped list: the reduction's scratch holds this many points.
constexpr int kMaxClipPoints = 32;

// A circular doubly linked list of points in a fixed pool owned by the caller, with a free list
// chained through prev. Following next runs clockwise around the clipped polygon.
struct ClipRing {
    struct t_node {
        float x, y, h;
        int32_t prev, next;
    };
    int32_t freeHead = -1;  // -1: empty free list
    int32_t used = 0;       // slots handed out so far
    int32_t current = -1;   // -1: empty ring; the node after which Insert links
    int32_t last = -1;      // the node of the latest Insert
    t_node* nodes = nullptr;
    int32_t capacity = 0;

    // A node from the free list, else slot used; -1 when the pool is exhausted.
    int32_t Take();
    // Links a taken node after current (alone into an empty ring, then current); -1 when full.
    int32_t Insert();
    // Unlinks node i and puts it on the free list.
    void Release(int32_t i);
};

// Writes m distinct indices of the n convex-polygon points (x, y, h; stride three floats, 1 <= n
// <= 32) into out: first, then for each further slot the remaining point nearest in angle about
// the centroid to the next of m even divisions of the turn (ties to the lower index). Points on
// one line take their mean as the centroid. n = 0 writes nothing.
void ReduceContactsByAngle(int n, const float* points, int m, int first, int* out);

// Clips the incident polygon p (np points x, y, h) to the convex outline q (nq points x, y;
// reversed in place when clockwise) with the ring's pool of the given capacity; writes the
// clipped points to r (room for kMaxClipPoints) and returns their count, 0 when empty. A point
// on an outline edge counts as outside.
int FaceClip(float* q, int nq, const float* p, int np, ClipRing::t_node* pool, int capacity, float* r);

// The map from plane coordinates to world positions on the reference face: xform * (origin +
// x * u + y * v), with no xform when the frame is already in world.
struct t_facePlace {
    Vec3 origin, u, v;
    const Matrix44* xform = nullptr;
};

// Writes a contact {place(x, y), normal, -h * depth_scale} for each clipped point with h <= 0;
// when c >= max only the deepest point and the angle-order choices are considered. Returns the
// number written (0 when max <= 0).
int EmitFaceContacts(const float* r, int c, CollisionContact* contacts, int max, const t_facePlace& place,
                     const Vec3& normal, float depth_scale);
