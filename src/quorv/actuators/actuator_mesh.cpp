/*
 * Keeps an indexed triangle mesh in device buffers, fills it as a tube, hanging rope, grid or
 * plain triangle list, and answers draw and ray queries about it. Every builder goes through
 * Create, which drops the previous content, except BuildHangingRope, which rewrites the vertices
 * of a tube made earlier by BuildTube. Vertices and indices are reachable only between Lock and
 * Unlock; the builders do this themselves, while WriteRing and RayTest expect the caller to hold
 * the lock. The rope's shape comes from two helpers shared by drawing and ray testing, so both see
 * the same curve.
 */
#include "quorv/actuators/actuator_mesh.h"

#include "collide/fast_math.h"
#include "collide/prim/distance.h"
#include "core/server/engine_core.h"
#include "mesh/render_atom.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/shader/shader_records.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kMeshPi = 3.14159265358979f;
constexpr float kMeshTwoPi = 2.0f * kMeshPi;

// The sag of a rope: zero when taut (shorter than its span; *taut set), else half the length the
// rope has beyond its span.
float MeshRopeSag(float length, const Vec3& span, int* taut)
{
    // Comparing squares keeps the root below from getting a negative argument. A rope exactly as
    // long as its span is not taut but has sag 0.
    const float spanSq = Vec3LengthSq(span);
    *taut = length * length < spanSq ? 1 : 0;
    // The sag is half the missing leg of a right triangle whose hypotenuse is the rope: length 5
    // over span 3 gives sqrt(25 - 9) * 0.5 = 2.
    return *taut ? 0.0f : std::sqrt(length * length - spanSq) * 0.5f;
}

// Point k of S of the sagging curve from A along D.
Vec3 MeshRopePoint(const Vec3& a, const Vec3& span, float sag, int32_t k, int32_t segments)
{
    const float h = float(k) / float(segments);
    const Vec3 p = Vec3Add(a, Vec3Scale(span, h));
    // The drop follows half a sine wave along y: nothing at either end, the full sag in the middle
    // (h = 0.5). The ends therefore stay on the attach points whatever the sag.
    return Vec3(p.x, p.y - sag * SinApprox(h * kMeshPi), p.z);
}

}  // namespace

// Folds the angle into -pi/2..pi/2, where a short odd polynomial is accurate, and evaluates that.
// For example 3pi/4 becomes pi/4, which has the same sine, and -pi/4 first becomes 7pi/4 and then
// -pi/4 again.
float SinApprox(float x)
{
    // floor rounds down for negative angles too, so one subtraction brings any finite angle into a
    // single turn.
    if (x < 0.0f || x >= kMeshTwoPi)
        x -= std::floor(x / kMeshTwoPi) * kMeshTwoPi;
    if (x > 1.5f * kMeshPi)
        x -= kMeshTwoPi;
    else if (x > 0.5f * kMeshPi)
        x = kMeshPi - x;
    const float x2 = x * x;
    return x * (1.0f + x2 * (-0.16666667f + x2 * (0.008333332f + x2 * (-0.000198409f + x2 * (2.7526e-6f - 2.39e-8f * x2)))));
}

CActuatorMesh::CActuatorMesh(CScene* scene, CRendDevice* device) : CGeometryNode(scene), m_device(device) {}

CActuatorMesh::~CActuatorMesh() { Release(); }

// A device given to the constructor wins; otherwise the engine core is asked on each call and the
// result is not stored. The answer can be null, so callers have to test it.
CRendDevice* CActuatorMesh::Device()
{
    if (m_device)
        return m_device;
    CEngineCore* core = GetCore();
    return core ? dynamic_cast<CRendDevice*>(core->GetRenderDevice()) : nullptr;
}

int CActuatorMesh::Create(const char* shaderName, int32_t vertexCount, int32_t triangleCount, ShaderHandle shader)
{
    // The old content goes before the arguments are checked, so a refused call leaves an empty
    // mesh rather than the previous one.
    Release();
    if (triangleCount <= 0 || vertexCount <= 0 || vertexCount > kMaxVertices) {
        Error("CActuatorMesh::Create: %d vertices and %d triangles: a mesh needs triangles and at most %d vertices",
              vertexCount, triangleCount, kMaxVertices);
        return 0;
    }
    CRendDevice* device = Device();
    CVBServer* vertexServer = device ? device->GetVBServer() : nullptr;
    CIBServer* indexServer = device ? device->GetIBServer() : nullptr;
    if (!vertexServer || !indexServer) {
        Error("CActuatorMesh::Create: no render device with buffers");
        return 0;
    }
    // Either branch takes a shader reference that Release gives back later, so a handle passed in
    // stays the caller's own to release.
    m_shader = shader ? device->AddRefShader(shader) : device->LoadShader(shaderName ? shaderName : kDefaultShader);
    m_vertexBuffer.reset(vertexServer->CreateVertexBuffer());
    m_indexBuffer.reset(indexServer->CreateIndexBuffer());
    if (!m_vertexBuffer || !m_indexBuffer || !m_vertexBuffer->Create(vertexCount, kVertexFormat, kVertexFlags) ||
        !m_indexBuffer->Create(3 * triangleCount, kIndexFlags)) {
        Error("CActuatorMesh::Create: the device refused buffers of %d vertices and %d triangles", vertexCount,
              triangleCount);
        // Gives back the shader taken above along with whichever buffer was made, so a half-built
        // mesh never remains.
        Release();
        return 0;
    }
    // All of the capacity counts as used at first; CreateTriangleList lowers the used counts
    // afterwards when it reserves room.
    m_usedVertices = m_vertexCapacity = vertexCount;
    m_usedIndices = m_indexCapacity = 3 * triangleCount;
    return 1;
}

void CActuatorMesh::Release()
{
    // The buffers have to be unlocked while they still exist, so this comes before the resets.
    if (m_lockedVertices || m_lockedIndices)
        Unlock();
    if (m_shader) {
        if (CRendDevice* device = Device())
            device->ReleaseShader(m_shader);
        m_shader = 0;
    }
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
    m_neighbours.clear();
    m_freeTriangles.clear();
    // A ring size of 0 makes WriteRing and BuildHangingRope refuse until BuildTube has run again.
    m_usedVertices = m_usedIndices = m_vertexCapacity = m_indexCapacity = m_ringSize = 0;
}

void CActuatorMesh::ShareShader(ShaderHandle shader)
{
    CRendDevice* device = Device();
    if (!device)
        return;
    // The new reference is taken before the old one is given back, so sharing the handle already
    // held cannot drop its last reference. A zero handle just clears the shader.
    if (shader)
        shader = device->AddRefShader(shader);
    if (m_shader)
        device->ReleaseShader(m_shader);
    m_shader = shader;
}

int CActuatorMesh::Lock()
{
    if (!m_vertexBuffer || !m_indexBuffer)
        return 0;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!m_vertexBuffer->Lock(&vertices, 0))
        return 0;
    // The lock covers both buffers or neither: if the indices can't be locked, the vertices are
    // unlocked again and the stored pointers stay unset.
    if (!m_indexBuffer->Lock(&indices, 0)) {
        m_vertexBuffer->Unlock();
        return 0;
    }
    m_lockedVertices = static_cast<t_vertex*>(vertices);
    m_lockedIndices = static_cast<uint16_t*>(indices);
    return 1;
}

int CActuatorMesh::Unlock()
{
    m_lockedVertices = nullptr;
    m_lockedIndices = nullptr;
    // The two results are computed separately so that a failure on the vertex buffer does not skip
    // unlocking the index buffer.
    const int vertices = m_vertexBuffer && m_vertexBuffer->Unlock();
    const int indices = m_indexBuffer && m_indexBuffer->Unlock();
    return vertices && indices ? 1 : 0;
}

void CActuatorMesh::SetBounds(const Vec3& min, const Vec3& max)
{
    m_min = min;
    m_max = max;
    m_boundsChanged = 1;
}

int CActuatorMesh::GetLocalBounds(Vec3* min, Vec3* max)
{
    if (m_localBounds) {
        *min = m_min;
        *max = m_max;
    } else {
        // Without m_localBounds the stored box is taken to include the node's translation, which
        // is subtracted here; rotation is not undone.
        const Vec3 t = GetLocalTM().GetTranslation();
        *min = Vec3Sub(m_min, t);
        *max = Vec3Sub(m_max, t);
    }
    // The change is reported once: the first call after SetBounds answers 1, later ones 0 until
    // the bounds are set again. A caller that ignores the answer uses up the notice.
    const int changed = m_boundsChanged;
    m_boundsChanged = 0;
    return changed;
}

int CActuatorMesh::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    CRendDevice* device = Device();
    // A mesh with nothing to draw is a success with count 0; the answer 0 is kept for a request
    // without room for the one atom.
    if (!m_shader || !device || !m_vertexBuffer || !m_vertexBuffer->GetRecord() || !m_indexBuffer ||
        !m_indexBuffer->GetRecord() || m_usedVertices <= 0)
        return 1;
    if (request->capacity < 1)
        return 0;
    CRenderAtom& atom = *request->out;
    atom = CRenderAtom{};
    atom.node = this;
    atom.shader = device->GetShaderObject(m_shader);
    atom.shader_ref = m_shader;
    atom.vb = m_vertexBuffer->GetRecord();
    atom.ib = m_indexBuffer->GetRecord();
    atom.vertex_format = kVertexFormat;
    // The used index count decides what is drawn, not the capacity: 12 used indices make 4
    // triangles even in a larger buffer.
    atom.prim_count = m_usedIndices / 3;
    atom.num_vertices = m_usedVertices;
    std::memcpy(atom.world, GetWorldTM().m, sizeof(atom.world));
    atom.serial = ++request->serial;
    request->count = 1;
    return 1;
}

int CActuatorMesh::BuildTube(const char* shaderName, int32_t segments, int32_t steps)
{
    // Each ring has one vertex more than it has steps, because the seam vertex is doubled to carry
    // both ends of the texture. Four segments of 6 steps need 5 rings of 7, so 35 vertices, and 48
    // triangles. The 64-bit products keep large arguments from wrapping before the limit is
    // tested.
    const int64_t ring = int64_t(steps) + 1;
    const int64_t vertices = ring * (int64_t(segments) + 1);
    const int64_t triangles = 2 * int64_t(segments) * int64_t(steps);
    if (segments < 0 || steps < 0 || vertices > kMaxVertices) {
        Error("CActuatorMesh::BuildTube: %d segments of %d steps exceed %d vertices", segments, steps, kMaxVertices);
        Release();
        return 0;
    }
    // Only the indices are written here; positions come later from WriteRing or BuildHangingRope.
    // Zero segments or steps pass the test above but give no triangles, so Create refuses them.
    if (!Create(shaderName, int32_t(vertices), int32_t(triangles)) || !Lock())
        return 0;
    const int32_t r = int32_t(ring);
    uint16_t* out = m_lockedIndices;
    for (int32_t s = 0; s < segments; ++s) {
        for (int32_t j = 0; j < steps; ++j) {
            const int32_t c = s * r + j;
            // c is the quad's corner on ring s, and adding r reaches the same place on the next
            // ring. With r = 7 the first quad is 0, 8, 7 and 0, 1, 8, two triangles sharing the
            // diagonal 0-8.
            const int32_t quad[6] = {c, c + r + 1, c + r, c, c + 1, c + r + 1};
            for (int32_t i : quad)
                *out++ = uint16_t(i);
        }
    }
    // This must follow Create, whose Release sets the ring size back to 0.
    m_ringSize = r;
    return Unlock();
}

int CActuatorMesh::WriteRing(int32_t ring, const Matrix44& matrix, float radius)
{
    // The ring must lie wholly within the vertex capacity, and the mesh must be locked and built
    // as a tube; otherwise nothing is written.
    if (!m_lockedVertices || m_ringSize < 2 || ring < 0 || int64_t(ring + 1) * m_ringSize > m_vertexCapacity)
        return 0;
    Matrix44 local = GetLocalTM();
    Matrix44 inverse;
    Mat44InverseAffine(local, inverse);
    // The matrix is given in the space the node's local matrix maps into, so the inverse brings
    // the ring into the node's own space, where the vertices live.
    const Matrix44 m = inverse.Multiply(matrix);
    const Vec3 x = m.GetAxisX(), y = m.GetAxisY(), t = m.GetTranslation();
    t_vertex* out = m_lockedVertices + ring * m_ringSize;
    for (int32_t j = 0; j < m_ringSize; ++j) {
        // Dividing by one less than the ring size puts the last vertex back on the first. A ring
        // of 5 gets 0, 90, 180, 270 and 360 degrees, with u running 0, 0.25, 0.5, 0.75, 1.
        const float angle = float(j) * kMeshTwoPi / float(m_ringSize - 1);
        const float c = std::cos(angle) * radius, s = std::sin(angle) * radius;
        out[j].position = Vec3Add(t, Vec3Add(Vec3Scale(x, c), Vec3Scale(y, s)));
        out[j].normal = Vec3Sub(Vec3Scale(x, s), Vec3Scale(y, c));
        out[j].u = float(j) / float(m_ringSize - 1);
        out[j].v = float(ring);
    }
    return 1;
}

// Makes two unit vectors perpendicular to the tangent and to each other, for a ring's plane. The
// tangent need not be unit length, as both results are scaled at the end.
void CActuatorMesh::RingFrame(const Vec3& tangent, Vec3* side, Vec3* across)
{
    Vec3 t = tangent;
    Vec3 s = Vec3Cross(Vec3(0.0f, 1.0f, 0.0f), t);
    // A tangent along y has no usable cross product with the y axis, so the x axis takes over:
    // (0,2,0) gives side (0,0,1) and across (1,0,0).
    if (Vec3LengthSq(s) < 0.0001f)
        s = Vec3Cross(Vec3(1.0f, 0.0f, 0.0f), t);
    Vec3 c = Vec3Cross(t, s);
    *side = Vec3Scale(s, FastInvSqrt2(Vec3LengthSq(s)));
    *across = Vec3Scale(c, FastInvSqrt2(Vec3LengthSq(c)));
}

// Moves the tube's vertices onto the rope from a to b in two passes: the first measures the curve
// and its lowest point, the second writes the rings. It can be called again whenever the ends
// move, since the indices stay valid.
int CActuatorMesh::BuildHangingRope(int32_t segments, int32_t steps, const Vec3& a, const Vec3& b, float length,
                                    float radius, float* lowest)
{
    const int32_t ring = steps + 1;
    // The steps must match those given to BuildTube, since the stored indices assume that ring
    // size; more segments than the tube has room for are refused.
    if (segments < 1 || steps < 1 || m_ringSize != ring || int64_t(segments + 1) * ring > m_vertexCapacity)
        return 0;
    const Vec3 span = Vec3Sub(b, a);
    int taut = 0;
    const float sag = MeshRopeSag(length, span, &taut);
    float low = a.y < b.y ? a.y : b.y;
    float total = 0.0f;
    // The total length is needed before the first ring is written, because v depends on the share
    // of the rope already passed. The lowest height is that of the centre line, without the
    // radius, in the space of a and b.
    if (!taut) {
        low = a.y;
        Vec3 previous = a;
        for (int32_t k = 1; k <= segments; ++k) {
            const Vec3 p = MeshRopePoint(a, span, sag, k, segments);
            low = p.y < low ? p.y : low;
            total += Vec3Length(Vec3Sub(p, previous));
            previous = p;
        }
    }
    if (!Lock())
        return 0;
    Vec3 side, across;
    RingFrame(span, &side, &across);
    float along = 0.0f;
    Vec3 point = a;
    for (int32_t s = 0; s <= segments; ++s) {
        Vec3 next;
        float v = 0.0f;
        // A taut rope is straight, so the one frame made from the span serves all its rings. Both
        // formulas for v start at 0 and end at the number of segments.
        if (taut) {
            point = Vec3Add(a, Vec3Scale(span, float(s) / float(segments)));
            v = float(s) * float(s) / float(segments);
        } else {
            v = total > 0.0f ? float(s) * along / total : 0.0f;
            // The last ring has no next point and keeps the frame of the final segment.
            if (s < segments) {
                next = MeshRopePoint(a, span, sag, s + 1, segments);
                RingFrame(Vec3Sub(next, point), &side, &across);
            }
        }
        // Vertices are stored relative to a, so the first ring is centred on the mesh's origin.
        const Vec3 centre = Vec3Sub(point, a);
        t_vertex* out = m_lockedVertices + s * ring;
        for (int32_t j = 0; j <= steps; ++j) {
            const float angle = float(j) * kMeshTwoPi / float(steps);
            const float c = std::cos(angle) * radius, sn = std::sin(angle) * radius;
            out[j].position = Vec3Add(centre, Vec3Add(Vec3Scale(side, c), Vec3Scale(across, sn)));
            out[j].normal = Vec3Sub(Vec3Scale(side, sn), Vec3Scale(across, c));
            out[j].u = float(j) / float(steps);
            out[j].v = v;
        }
        // The distance advances after the ring is written, so v reflects the length up to this
        // ring and not beyond it.
        if (!taut && s < segments) {
            along += Vec3Length(Vec3Sub(next, point));
            point = next;
        }
    }
    if (lowest)
        *lowest = low;
    return Unlock();
}

int CActuatorMesh::BuildGrid(const char* shaderName, float halfWidth, float halfHeight, int32_t columns, int32_t rows)
{
    const int64_t vertices = int64_t(columns) * int64_t(rows);
    if (columns < 2 || rows < 2 || vertices > kMaxVertices) {
        Error("CActuatorMesh::BuildGrid: a grid of %d x %d vertices: at least 2 x 2 and at most %d", columns, rows,
              kMaxVertices);
        Release();
        return 0;
    }
    // A grid of 3 x 2 vertices has 2 x 1 cells, hence 4 triangles.
    if (!Create(shaderName, int32_t(vertices), 2 * (columns - 1) * (rows - 1)) || !Lock())
        return 0;
    uint16_t* index = m_lockedIndices;
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t k = 0; k < columns; ++k) {
            const int32_t m = j * columns + k;
            t_vertex& vertex = m_lockedVertices[m];
            // Row 0 is the top edge and column 0 the left one: with 3 columns and half width 1, x
            // takes the values -1, 0 and 1.
            vertex.position = Vec3(float(k) * 2.0f * halfWidth / float(columns - 1) - halfWidth,
                                   halfHeight - float(j) * 2.0f * halfHeight / float(rows - 1), 0.0f);
            vertex.normal = Vec3(0.0f, 0.0f, -1.0f);
            vertex.u = float(k) / float(columns - 1);
            vertex.v = float(j) / float(rows - 1);
            // Vertices of the last column and row start no cell. With 3 columns the first cell is
            // 0, 1, 3 and 1, 4, 3.
            if (k < columns - 1 && j < rows - 1) {
                const int32_t quad[6] = {m, m + 1, m + columns, m + 1, m + columns + 1, m + columns};
                for (int32_t i : quad)
                    *index++ = uint16_t(i);
            }
        }
    }
    m_localBounds = 1;
    SetBounds(Vec3(-halfWidth, -halfHeight, 0.0f), Vec3(halfWidth, halfHeight, 0.0f));
    return Unlock();
}

int CActuatorMesh::CreateTriangleList(const t_vertex* vertices, int32_t vertexCount, int32_t indexCount,
                                      const char* shaderName, ShaderHandle shader, int32_t capacity)
{
    if (vertexCount != indexCount || vertexCount < 0) {
        Error("CActuatorMesh::CreateTriangleList: %d vertices for %d indices: every triangle owns its vertices",
              vertexCount, indexCount);
        Release();
        return 0;
    }
    // Room for later triangles can be reserved, but never less than the vertices passed in. A
    // capacity not divisible by 3 leaves spare vertices: 10 gives 10 vertices and 9 indices.
    capacity = capacity < vertexCount ? vertexCount : capacity;
    if (!Create(shaderName, capacity, capacity / 3, shader) || !Lock())
        return 0;
    if (vertexCount > 0)
        std::memcpy(m_lockedVertices, vertices, sizeof(t_vertex) * size_t(vertexCount));
    // The indices simply count up, and they are written over the whole capacity, so the reserved
    // part is already numbered.
    for (int32_t i = 0; i < m_indexCapacity; ++i)
        m_lockedIndices[i] = uint16_t(i);
    m_usedVertices = vertexCount;
    m_usedIndices = indexCount;
    // The stored box now counts as node space, but no box is set here; that is left to SetBounds.
    m_localBounds = 1;
    return Unlock();
}

// Finds the nearest triangle hit with the Möller-Trumbore test, on either face. The ray must be in
// the vertices' space. t is in multiples of dir, so with a dir of length 2 a hit 6 units away
// gives 3. On a miss *t is left unwritten.
int CActuatorMesh::RayTest(const Vec3& origin, const Vec3& dir, int32_t* indexPosition, float* t)
{
    *indexPosition = -1;
    if (!m_lockedVertices || !m_lockedIndices)
        return 0;
    float best = 2e21f;
    for (int32_t i = 0; i + 2 < m_usedIndices; i += 3) {
        const Vec3 p0 = m_lockedVertices[m_lockedIndices[i]].position;
        const Vec3 e1 = Vec3Sub(m_lockedVertices[m_lockedIndices[i + 1]].position, p0);
        const Vec3 e2 = Vec3Sub(m_lockedVertices[m_lockedIndices[i + 2]].position, p0);
        const Vec3 p = Vec3Cross(dir, e2);
        const float det = Vec3Dot(e1, p);
        // A determinant near zero means the ray runs parallel to the triangle or the triangle has
        // no area; skipping it avoids the division below.
        if (det < 0.00001f && det > -0.00001f)
            continue;
        const float inv = 1.0f / det;
        const Vec3 s = Vec3Sub(origin, p0);
        const float u = Vec3Dot(s, p) * inv;
        if (u < 0.0f || u > 1.0f)
            continue;
        const Vec3 q = Vec3Cross(s, e1);
        const float v = Vec3Dot(dir, q) * inv;
        // u and v are the weights of the second and third corner; a sum above 1 lies beyond the
        // edge opposite the first.
        if (v < 0.0f || u + v > 1.0f)
            continue;
        const float hit = Vec3Dot(e2, q) * inv;
        // Hits behind the origin are dropped, and of equal hits the earlier triangle stays. The
        // position reported counts indices, so the third triangle is 6.
        if (hit >= 0.0f && hit < best) {
            best = hit;
            *indexPosition = i;
            *t = hit;
        }
    }
    return *indexPosition >= 0 ? 1 : 0;
}

int CActuatorMesh::IsSeeThrough()
{
    CRendDevice* device = Device();
    CShader* shader = device && m_shader ? device->GetShaderObject(m_shader) : nullptr;
    // Without a device or shader the answer is 0.
    return shader && (shader->GetFlags() & SURFACE_DONT_BLOCK_LOS) ? 1 : 0;
}

int CActuatorMesh::IsShootThrough()
{
    CRendDevice* device = Device();
    CShader* shader = device && m_shader ? device->GetShaderObject(m_shader) : nullptr;
    return shader && (shader->GetFlags() & SURFACE_DONT_BLOCK_LOF) ? 1 : 0;
}

// Tests the segment from origin to origin + ray against the rope's centre line and needs neither
// lock nor buffers. The segment count should match the drawn rope, or the tested curve differs
// from the visible one. A miss is -1.
float CActuatorMesh::RayVsHangingRope(const Vec3& origin, const Vec3& ray, int32_t segments, int32_t /*steps*/,
                                      const Vec3& a, const Vec3& b, float length, float radius)
{
    const Vec3 end = Vec3Add(origin, ray);
    const Vec3 span = Vec3Sub(b, a);
    int taut = 0;
    const float sag = MeshRopeSag(length, span, &taut);
    float s = 0.0f, t = 0.0f;
    if (taut)
        return SegmentSegmentDistSq(origin, end, a, b, &s, &t) < radius * radius ? s : -1.0f;
    Vec3 previous = a;
    for (int32_t k = 1; k <= segments; ++k) {
        const Vec3 p = MeshRopePoint(a, span, sag, k, segments);
        // The pieces are tried from a towards b and the first one within the radius ends the
        // search, so the order along the rope decides, not the distance from the ray's origin.
        if (SegmentSegmentDistSq(origin, end, previous, p, &s, &t) < radius * radius)
            return s;
        previous = p;
    }
    return -1.0f;
}

// Maps a to 0 and b to 1 in x and y, ignoring z and without clamping. With a (0,0), b (4,2) and p
// (1,1) the result is 0.25 and 0.5. The corners must differ in both x and y, as each difference is
// a divisor.
void CActuatorMesh::RectRatio(const Vec3& a, const Vec3& b, const Vec3& p, float* u, float* v)
{
    *u = (p.x - a.x) / (b.x - a.x);
    *v = (p.y - a.y) / (b.y - a.y);
}
