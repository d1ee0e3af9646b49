// The actuator mesh's glass operations: the crack pattern built by halving the longest edge, the
// triangles within a sphere, and the removal of triangles from the pane's part of the index range.
#include "quorv/actuators/actuator_mesh.h"

#include "collide/prim/distance.h"
#include "foundation/kernel/assert.h"
#include "quorv/meshedit/edge_heap.h"
#include "quorv/meshedit/mesh_edit.h"

#include <cstdlib>
#include <utility>

namespace {

// Turns a pane into a crack pattern and later takes triangles out of it. BuildCrackPattern
// subdivides a rectangle in a CMeshEdit, with a CEdgeHeap supplying the next edge to halve, then
// writes the result and its neighbour table over the mesh's buffers. CollectTrianglesInSphere and
// RemoveTriangles work on that layout, where triangle T owns vertices and indices 3T to 3T + 2.
// Both need the caller to hold the lock, while BuildCrackPattern locks and unlocks for itself.
constexpr const char* kCrackSource = "plugins/core_physics/quorv/actuators/actuator_mesh_crack";

void CrackPushEdge(CMeshEdit& mesh, CEdgeHeap& heap, int32_t a, int32_t b)
{
    const int32_t edge = mesh.FindEdge(a, b);
    if (edge >= 0)
        heap.Push(edge, Vec3Length(Vec3Sub(mesh.GetVertexPosition(a), mesh.GetVertexPosition(b))));
}

// Halves the edge at m: each of its faces is replaced by the two faces that share the new vertex,
// the face on the side of the edge's first end first, both keeping the winding → 1; 0 when an
// insertion or the edge's removal fails.
int CrackSplitEdge(CMeshEdit& mesh, CEdgeHeap& heap, int32_t edge, const Vec3& m)
{
    int32_t faces[2];
    const int32_t faceCount = mesh.EdgeFaces(edge, faces, 2);
    // A border edge has one face, an inner edge two; the replacement below handles no other case.
    if (faceCount < 1 || faceCount > 2) {
        AssertFailed(kCrackSource, __LINE__);
        return 0;
    }
    int32_t a = -1, b = -1;
    mesh.EdgeEnds(edge, &a, &b);
    const int32_t c = mesh.AddVertex(m);
    for (int32_t f = 0; f < faceCount; ++f) {
        int32_t v[CMeshEdit::kMaxFaceVertices];
        if (mesh.FaceVertices(faces[f], v) != 3)
            return 0;
        // k: the position of the edge in the face (v[k], v[k + 1]); x the third vertex.
        int32_t k = 0;
        while (k < 3 && !((v[k] == a && v[(k + 1) % 3] == b) || (v[k] == b && v[(k + 1) % 3] == a)))
            ++k;
        if (k == 3)
            return 0;
        const int32_t first = v[k], second = v[(k + 1) % 3], x = v[(k + 2) % 3];
        // With the face read as (first, second, x), the halves are (first, c, x) and (c, second,
        // x), written here rotated to start at c, so both keep the facing of the original.
        const int32_t faceOfFirst[3] = {c, x, first};
        const int32_t faceOfSecond[3] = {c, second, x};
        const bool firstIsA = first == a;
        if (!mesh.RemoveFace(faces[f], 0) || mesh.AddFace(firstIsA ? faceOfFirst : faceOfSecond, 3) < 0 ||
            mesh.AddFace(firstIsA ? faceOfSecond : faceOfFirst, 3) < 0)
            return 0;
        // Both halves of the split edge are shared by its two faces, so pushing them for the first
        // face alone keeps duplicates out of the heap. The edge from c to x belongs to one old
        // face and is pushed for each.
        if (f == 0) {
            CrackPushEdge(mesh, heap, c, a);
            CrackPushEdge(mesh, heap, c, b);
        }
        CrackPushEdge(mesh, heap, c, x);
    }
    return mesh.RemoveEdge(edge, 0);
}

}  // namespace

void CActuatorMesh::SetTriangleFreed(int32_t position, int on)
{
    // Position 69 lands in word 2, bit 5. Positions beyond the table are ignored, as the table is
    // sized only by BuildCrackPattern.
    const size_t word = size_t(position) / 32;
    if (word >= m_freeTriangles.size())
        return;
    const uint32_t bit = 1u << (position % 32);
    m_freeTriangles[word] = on ? (m_freeTriangles[word] | bit) : (m_freeTriangles[word] & ~bit);
}

int CActuatorMesh::BuildCrackPattern(int32_t vertexCount, int32_t pieces)
{
    // A split adds one triangle on a border edge and two on an inner one, so a loop that stops at
    // pieces - 1 or more can end with pieces triangles at most. The minimum of 2 covers the
    // starting rectangle.
    const int32_t needed = 3 * (pieces > 2 ? pieces : 2);
    if (vertexCount <= 0 || vertexCount > m_vertexCapacity || needed > m_vertexCapacity || needed > m_indexCapacity) {
        Error("CActuatorMesh::BuildCrackPattern: %d vertices and %d pieces do not fit buffers of %d vertices",
              vertexCount, pieces, m_vertexCapacity);
        return 0;
    }
    if (!Lock())
        return 0;
    // The bounds are taken before anything is written, because the pattern overwrites these same
    // vertices.
    Vec3 lo = m_lockedVertices[0].position, hi = lo;
    for (int32_t i = 1; i < vertexCount; ++i) {
        Vec3MinInPlace(lo, m_lockedVertices[i].position);
        Vec3MaxInPlace(hi, m_lockedVertices[i].position);
    }

    CMeshEdit mesh;
    CEdgeHeap heap;
    mesh.AddVertex(Vec3(lo.x, lo.y, 0.0f));
    mesh.AddVertex(Vec3(lo.x, hi.y, 0.0f));
    mesh.AddVertex(Vec3(hi.x, lo.y, 0.0f));
    mesh.AddVertex(Vec3(hi.x, hi.y, 0.0f));
    // Both triangles run counter-clockwise seen from +z, matching the normal written below, and
    // cross their shared diagonal 1-2 in opposite directions.
    const int32_t first[3] = {0, 2, 1}, second[3] = {3, 1, 2};
    int ok = mesh.AddFace(first, 3) >= 0 && mesh.AddFace(second, 3) >= 0;
    const int32_t starting[5][2] = {{0, 2}, {2, 1}, {1, 0}, {2, 3}, {3, 1}};
    for (const auto& edge : starting)
        CrackPushEdge(mesh, heap, edge[0], edge[1]);

    // With pieces = 6 on a square, the diagonal goes first (2 to 4 triangles), then one border
    // side (4 to 5), and the loop ends.
    while (ok && mesh.GetFaceCount() < pieces - 1) {
        const CEdgeHeap::t_entry* top = heap.Top();
        if (!top) {
            AssertFailed(kCrackSource, __LINE__);
            ok = 0;
            break;
        }
        Vec3 p, q;
        mesh.EdgeEnds(top->edge, nullptr, nullptr, &p, &q);
        // The design drew a split point t = 0.5 + 0 * rand() / 32767: one draw per split, always
        // the middle.
        const float t = 0.5f + 0.0f * float(std::rand()) / 32767.0f;
        const Vec3 middle = Vec3Add(Vec3Scale(p, t), Vec3Scale(q, 1.0f - t));
        ok = CrackSplitEdge(mesh, heap, top->edge, middle);
        // Popping after the pushes still removes the split edge: its halves are half as long, and
        // the line from its middle to x is shorter than the longest side of a triangle with area.
        heap.Pop();
    }

    // Face slots become triangle numbers, which lets the neighbour slots go straight into the
    // table. Every slot must therefore yield a three-sided face, or the build fails.
    const int32_t faces = mesh.GetFaceSlots();
    std::vector<uint16_t> neighbours(size_t(faces) * 3);
    for (int32_t f = 0; ok && f < faces; ++f) {
        int32_t v[CMeshEdit::kMaxFaceVertices], across[CMeshEdit::kMaxFaceVertices];
        if (mesh.FaceVertices(f, v) != 3 || mesh.FaceNeighbours(f, across) != 3) {
            AssertFailed(kCrackSource, __LINE__);
            ok = 0;
            break;
        }
        for (int32_t k = 0; k < 3; ++k) {
            t_vertex& out = m_lockedVertices[3 * f + k];
            out.position = mesh.GetVertexPosition(v[k]);
            out.normal = Vec3(0.0f, 0.0f, 1.0f);
            out.u = out.v = 0.0f;
            m_lockedIndices[3 * f + k] = uint16_t(3 * f + k);
            // Triangle numbers stay clear of the two marker values, since 65536 vertices make at
            // most 21845 triangles.
            neighbours[size_t(3 * f + k)] = across[k] < 0 ? kBorderEdge : uint16_t(across[k]);
        }
    }
    // After a failure the used counts, the neighbour table and the freed bits keep their former
    // values.
    if (ok) {
        m_usedVertices = m_usedIndices = 3 * faces;
        m_neighbours = std::move(neighbours);
        m_freeTriangles.assign((size_t(3 * faces) + 31) / 32, 0u);
    }
    // Unlock comes first in the test so that a failed build also gives the buffers back.
    return Unlock() && ok ? 1 : 0;
}

int32_t CActuatorMesh::CollectTrianglesInSphere(const Vec3& centre, float radius, int32_t* out, int32_t capacity,
                                                int skipFreed)
{
    if (!m_lockedVertices || !m_lockedIndices)
        return 0;
    const float radiusSq = radius * radius;
    int32_t count = 0;
    for (int32_t i = 0; i + 2 < m_usedIndices && count < capacity; i += 3) {
        if (skipFreed && IsTriangleFreed(i))
            continue;
        const float distanceSq = PointTriangleDistSq(centre, m_lockedVertices[m_lockedIndices[i]].position,
                                                     m_lockedVertices[m_lockedIndices[i + 1]].position,
                                                     m_lockedVertices[m_lockedIndices[i + 2]].position, 0, nullptr,
                                                     nullptr, nullptr);
        // The comparison is strict: a triangle exactly at the radius is left out, and a radius of
        // 0 collects nothing.
        if (distanceSq < radiusSq)
            out[count++] = i;
    }
    return count;
}

int32_t CActuatorMesh::RemoveTriangles(const int32_t* positions, int32_t n, int32_t liveEnd)
{
    const int32_t newEnd = liveEnd - 3 * n;
    uint16_t* table = m_neighbours.data();
    for (int32_t l = 0; l < n; ++l) {
        const int32_t position = positions[l];
        // Marks the tail slots whose triangles are themselves leaving, so that the second pass
        // does not move one of them into the pane. With liveEnd = 30 and positions 6 and 27,
        // newEnd is 24 and 27 is marked; the live triangle at 24 then trades places with 6.
        if (position >= newEnd)
            SetTriangleFreed(position, 1);
        const int32_t triangle = position / 3;
        for (int32_t k = 0; k < 3; ++k) {
            const uint16_t other = table[3 * triangle + k];
            if (other < kBorderEdge) {
                for (int32_t j = 0; j < 3; ++j) {
                    if (table[3 * other + j] == triangle)
                        table[3 * other + j] = kRemovedNeighbour;
                }
            }
            table[3 * triangle + k] = kRemovedNeighbour;
        }
    }
    int32_t i = newEnd;
    for (int32_t l = 0; l < n; ++l) {
        const int32_t position = positions[l];
        if (position >= newEnd)
            continue;
        // The n tail slots hold as many live triangles as there are listed positions below newEnd,
        // so the search finds one for each.
        while (IsTriangleFreed(i))
            i += 3;
        // Swapping vertices alone moves the triangle, because each index equals its own position.
        for (int32_t k = 0; k < 3; ++k)
            std::swap(m_lockedVertices[position + k], m_lockedVertices[i + k]);
        const int32_t to = position / 3, from = i / 3;
        for (int32_t k = 0; k < 3; ++k) {
            table[3 * to + k] = table[3 * from + k];
            table[3 * from + k] = kRemovedNeighbour;
        }
        // The neighbours of the moved triangle still name its old slot and are redirected to the
        // new one. Later moves read these updated entries, so two adjacent tail triangles can both
        // move.
        for (int32_t k = 0; k < 3; ++k) {
            const uint16_t other = table[3 * to + k];
            if (other >= kBorderEdge)
                continue;
            for (int32_t j = 0; j < 3; ++j) {
                if (table[3 * other + j] == from)
                    table[3 * other + j] = uint16_t(to);
            }
        }
        i += 3;
    }
    // The used counts are left as they were; the new end reaches the caller only through this
    // value.
    return newEnd;
}
