// CPolyClipper: clips a convex polygon of homogeneous points (x, y, z, w)
// against up to six planes of the unit clip volume 0 <= x, y, z <= w
// (Sutherland-Hodgman). A value type held by its user: a pool of 128 vertices
// that clipping appends to and two lists of 128 vertex pointers that take
// turns as the current polygon and the next plane's output; it allocates
// nothing. A point is inside a plane when its distance, computed in single
// precision, has the sign bit clear (-0.0 is outside). Pointers it hands out
// stay valid until the next clip.
#pragma once

#include <cstdint>

class CPolyClipper {
public:
    static constexpr int kMaxVertices = 128;

    struct t_vertex {
        float x, y, z, w;
    };

    // Plane flags: which planes a clip applies (in the order z >= 0, z <= w, x >= 0, x <= w,
    // y <= w, y >= 0).
    enum EPlane : uint32_t {
        PLANE_X_MIN = 0x01,  // x >= 0
        PLANE_X_MAX = 0x02,  // x <= w
        PLANE_Y_MIN = 0x04,  // y >= 0
        PLANE_Y_MAX = 0x08,  // y <= w
        PLANE_Z_MIN = 0x10,  // z >= 0
        PLANE_Z_MAX = 0x20,  // z <= w
    };

    // The polygon becomes the three vertices (they stay the caller's); clips → the current
    // pointer list, GetVertexCount entries long.
    t_vertex** ClipTriangle(t_vertex* a, t_vertex* b, t_vertex* c, uint32_t planes);
    // The caller has written count vertices into the pool (PoolVertex) and their pointers into
    // the input list (InputList); clips → the current pointer list. More than kMaxVertices, or a
    // clip that would need more pool vertices or list entries than there are, ends with count 0
    // and an error line.
    t_vertex** ClipPolygon(int count, uint32_t planes);

    // Vertex i of the pool, for the input of ClipPolygon.
    t_vertex* PoolVertex(int i) { return &m_pool[i]; }
    // The input list of ClipPolygon (list 0).
    t_vertex** InputList() { return m_lists[0]; }
    // The vertex count of the current polygon.
    int GetVertexCount() const { return m_count; }

private:
    // Applies the selected planes in order; stops below 3 vertices.
    t_vertex** Clip(uint32_t planes);
    // One plane: the current list into the other → false when the pool or the list would overflow.
    bool ClipPlane(uint32_t plane);
    // A new pool vertex from + t (to - from), or null when the pool is full.
    t_vertex* NewVertex(const t_vertex& from, const t_vertex& to, float t);

    t_vertex m_pool[kMaxVertices];
    t_vertex* m_lists[2][kMaxVertices];
    int m_current = 0;  // index of the current list
    int m_pool_used = 0;
    int m_count = 0;
};
