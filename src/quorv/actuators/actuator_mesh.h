// CActuatorMesh: the rewritable triangle mesh the soft actuators draw with (ropes, cloth, glass).
// It is a geometry node of its own that is never entered into a scene: its owner places it
// (SetLocalTM), hands its bounds and render atom on, and rewrites its vertices whenever the
// simulated shape changes. It keeps one vertex buffer (32-byte vertices: position, a second
// vector in the normal slot, one texture pair; engine format 1034) and one 16-bit index buffer
// on the render device, builders for tubes, hanging ropes, flat grids and free triangle lists,
// a ring writer for tubes and a ray test against its triangles.
//
// Lifecycle: empty after construction; Create or a builder gives it buffers (every builder
// releases what the mesh held first); each rewrite is bracketed by Lock and Unlock, and the
// builders read back what they wrote from the locked memory; Release (also the destructor's)
// empties it. The buffers belong to the device the mesh was made with (else the core's render
// device) and must not outlive it. Main thread only.
#pragma once

#include "render/render_types.h"
#include "scene/object/geometry_node.h"

#include <cstdint>
#include <memory>
#include <vector>

class CIndexBuffer;
class CRendDevice;
class CVertexBuffer;

class CActuatorMesh : public CGeometryNode {
public:
    // One vertex: position, the second vector (in the normal slot) and the texture pair.
    struct t_vertex {
        Vec3 position;
        Vec3 normal;
        float u = 0.0f;
        float v = 0.0f;
    };
    static constexpr uint32_t kVertexFormat = 1034;  // position, normal, first texture set
    static constexpr uint32_t kVertexFlags = 6;      // write-only, managed
    static constexpr uint32_t kIndexFlags = 4;       // managed
    static constexpr int32_t kMaxVertices = 65536;   // the reach of a 16-bit index
    static constexpr const char* kDefaultShader = "DATA\\SHADERS\\actuator_ropeex.shader";

    // device null: the core's render device at each Create.
    explicit CActuatorMesh(CScene* scene, CRendDevice* device = nullptr);
    ~CActuatorMesh() override;
    CActuatorMesh(const CActuatorMesh&) = delete;
    CActuatorMesh& operator=(const CActuatorMesh&) = delete;

    // Releases what the mesh held; takes a reference of its own to shader (when not 0), else loads
    // the shader of the name (kDefaultShader for null; the cache's fallback for a missing script);
    // makes a vertex buffer of vertexCount vertices and an index buffer of three indices per
    // triangle; both counts become the used counts and the capacities → 1. 0 with an Error and
    // nothing held for no triangles, no vertices or more than kMaxVertices, without a device or
    // when a buffer cannot be made.
    int Create(const char* shaderName, int32_t vertexCount, int32_t triangleCount, ShaderHandle shader = 0);
    // The shader reference, both buffers and the glass tables go; the counts become 0.
    void Release();
    // Both buffers locked (whole) into the locked pointers → 1; 0 (nothing left locked) without
    // both buffers or when a lock fails.
    int Lock();
    // The locked pointers cleared, then both buffers unlocked → 1 when both unlocks succeed.
    int Unlock();

    // The bounds corners; the next GetLocalBounds reports a change.
    void SetBounds(const Vec3& min, const Vec3& max);
    // The stored corners (with the local-bounds flag; else the stored world corners less the
    // translation of the mesh's local matrix) → the changed flag, which is cleared.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    // One atom into request->out (count 1) → 1; no atom (count 0) → 1 without shader, buffers or
    // used vertices; 0 when the request has no room. The atom: the mesh as node, its shader,
    // buffers and format, the used triangles and vertices from 0, the world transform (the
    // linked one with a parent, else the local matrix).
    int GetRenderAtoms(CRenderAtomRequest* request) override;

    // ---- builders (each 1; 0 when the mesh cannot be made or locked) ----
    // A tube of S segments and rings of N steps: rings of N + 1 vertices (the seam doubled),
    // S + 1 rings, the triangles of each quad (c, c + R + 1, c + R), (c, c + 1, c + R + 1) with
    // c = s R + j; the vertices are left to WriteRing or BuildHangingRope.
    int BuildTube(const char* shaderName, int32_t segments, int32_t steps);
    // Ring a of a locked tube around the matrix's first two axes at its translation, the matrix
    // taken into the mesh's frame first: vertex j at angle j 2pi / (R - 1), u = j / (R - 1), v = a
    // → 1; 0 (nothing written) unlocked, without a tube or for a ring beyond the buffer.
    int WriteRing(int32_t ring, const Matrix44& matrix, float radius);
    // The whole rope from A to B of the length (the mesh sits at A): straight when shorter than
    // |B - A|, else sagging by sqrt(L^2 - |B - A|^2) / 2 SinApprox(h pi); rings of radius r;
    // *lowest (when given) the lowest height of the curve → 1. 0 and nothing written without
    // buffers, when locking fails, or unless the mesh is a tube of rings of steps + 1 vertices
    // with room for segments + 1 rings (segments at least 1).
    int BuildHangingRope(int32_t segments, int32_t steps, const Vec3& a, const Vec3& b, float length, float radius,
                         float* lowest);
    // A flat grid of X x Y vertices from (-W, V) to (W, -V) in the x-y plane, second vector
    // (0, 0, -1), local bounds at its corners.
    int BuildGrid(const char* shaderName, float halfWidth, float halfHeight, int32_t columns, int32_t rows);
    // Free triangles: capacity (at least vertexCount) vertices, every triangle owning its three
    // (indices 0, 1, 2, ...), the given vertices copied, used counts the given ones, local
    // bounds. 0 with an Error when the counts differ.
    int CreateTriangleList(const t_vertex* vertices, int32_t vertexCount, int32_t indexCount, const char* shaderName,
                           ShaderHandle shader, int32_t capacity);

    // The nearest triangle of a locked mesh the ray origin + t dir (t >= 0) meets from either side
    // (edges within 0.00001 of parallel to dir skipped) → 1 with its index position and t; 0 with
    // -1 otherwise.
    int RayTest(const Vec3& origin, const Vec3& dir, int32_t* indexPosition, float* t);
    // The shader's surface flags SURFACE_DONT_BLOCK_LOS (0x800) and SURFACE_DONT_BLOCK_LOF
    // (0x1000): 1 when set, 0 without a shader.
    int IsSeeThrough();
    int IsShootThrough();
    // The ray's parameter where the segment origin-(origin + ray) comes within radius of the
    // rope's curve (BuildHangingRope's, walked piece by piece), or -1.
    static float RayVsHangingRope(const Vec3& origin, const Vec3& ray, int32_t segments, int32_t steps, const Vec3& a,
                                  const Vec3& b, float length, float radius);
    // P's place in the rectangle A-B: u = (P.x - A.x) / (B.x - A.x), v = (P.y - A.y) / (B.y - A.y).
    static void RectRatio(const Vec3& a, const Vec3& b, const Vec3& p, float* u, float* v);

    int32_t GetUsedVertexCount() const { return m_usedVertices; }
    int32_t GetUsedIndexCount() const { return m_usedIndices; }
    void SetUsedCounts(int32_t vertices, int32_t indices)
    {
        m_usedVertices = vertices;
        m_usedIndices = indices;
    }
    int32_t GetVertexCapacity() const { return m_vertexCapacity; }
    int32_t GetIndexCapacity() const { return m_indexCapacity; }
    int32_t GetRingSize() const { return m_ringSize; }
    ShaderHandle GetShader() const { return m_shader; }
    // The mesh draws with the shader (a reference of the device taken; 0 none), the one it had
    // released.
    void ShareShader(ShaderHandle shader);
    // The device given at construction (null: the core's).
    CRendDevice* GetGivenDevice() const { return m_device; }
    t_vertex* GetLockedVertices() const { return m_lockedVertices; }
    uint16_t* GetLockedIndices() const { return m_lockedIndices; }
    void SetLocalBoundsFlag(int on) { m_localBounds = on; }

    // ---- the glass's crack pattern (actuator_mesh_crack.cpp) ----
    // Neighbour entries beyond the triangle indices: the edge lies on the pane's border, or the
    // triangle across it has left the pane.
    static constexpr uint16_t kBorderEdge = 0xFFFE;
    static constexpr uint16_t kRemovedNeighbour = 0xFFFF;
    // Replaces the first vertexCount vertices by a crack pattern over their bounding rectangle
    // (at z = 0): the two triangles of the rectangle, then the longest edge halved (one rand()
    // drawn per split) until there are at least pieces - 1 triangles; every triangle owns its
    // three vertices (normal (0, 0, 1), texture (0, 0)), indices 0, 1, 2, ...; the neighbour table
    // and a clear freed bit set → 1. 0 (the mesh unchanged) when it cannot be locked, for a
    // vertex count outside the buffer, or when the buffers cannot hold 3 max(pieces, 2) vertices.
    int BuildCrackPattern(int32_t vertexCount, int32_t pieces);
    // Index positions i = 0, 3, ... below the used index count (positions with the freed bit
    // passed over when skipFreed) whose triangle lies within radius of the centre, written to out
    // until capacity → their count; 0 while the mesh is not locked.
    int32_t CollectTrianglesInSphere(const Vec3& centre, float radius, int32_t* out, int32_t capacity, int skipFreed);
    // The n listed live triangles of a locked mesh (positions below liveEnd, each once) leave the
    // pane [0, liveEnd): they are unlinked from their neighbours and moved, by swapping with live
    // triangles, into the n positions just below liveEnd; the freed bits of the listed positions
    // that lay there already are set → the new live end liveEnd - 3n.
    int32_t RemoveTriangles(const int32_t* positions, int32_t n, int32_t liveEnd);
    int IsTriangleFreed(int32_t position) const
    {
        const size_t word = size_t(position) / 32;
        return word < m_freeTriangles.size() && (m_freeTriangles[word] >> (position % 32) & 1u) ? 1 : 0;
    }
    void SetTriangleFreed(int32_t position, int on);

    // The glass's tables: three neighbours per triangle and a bit per index position that has left
    // the pane.
    std::vector<uint16_t> m_neighbours;
    std::vector<uint32_t> m_freeTriangles;

protected:
    // The device given, else the core's render device.
    CRendDevice* Device();

private:
    // The ring frame (side, tangent x side) of a tangent: side = up x t, x x t when that is
    // shorter than 0.01; unit by FastInvSqrt2.
    static void RingFrame(const Vec3& tangent, Vec3* side, Vec3* across);

    CRendDevice* m_device;
    ShaderHandle m_shader = 0;
    std::unique_ptr<CIndexBuffer> m_indexBuffer;
    std::unique_ptr<CVertexBuffer> m_vertexBuffer;
    Vec3 m_min, m_max;
    int32_t m_boundsChanged = 0;
    int32_t m_localBounds = 0;
    uint16_t* m_lockedIndices = nullptr;
    t_vertex* m_lockedVertices = nullptr;
    int32_t m_usedVertices = 0;
    int32_t m_usedIndices = 0;
    int32_t m_vertexCapacity = 0;
    int32_t m_indexCapacity = 0;
    int32_t m_ringSize = 0;
};
static_assert(sizeof(CActuatorMesh::t_vertex) == 32, "an actuator vertex is eight floats");

// The sine of the rope sag: the angle reduced into [0, 2pi), folded into [-pi/2, pi/2] and
// evaluated by an odd polynomial of degree 11.
float SinApprox(float x);
