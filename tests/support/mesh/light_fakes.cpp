/*
 * Computes a spot light's volumes and a node's triangle hits for the lighting tests. The light's
 * box, bounds and frustum planes all come from one basis, the unit direction and two axes across
 * it, and from half the cone angle, so they describe the same light. The node hands out part
 * indices with its hits, which GetPart turns back into a mesh and its matrices.
 */
#include "support/mesh/light_fakes.h"

#include "foundation/geometry/ray_triangle.h"
#include "mesh/meshes/mesh_base.h"

#include <cmath>

CObjRefFamily g_light_fake_family("mesh_light_fakes");

namespace {

constexpr float kDegToRad = 0.017453292519943295f;

// The plane value dot(n, p) + plane[3] is zero at the given point and positive on the side n
// points to.
void SetPlane(float plane[4], const Vec3& n, const Vec3& through)
{
    plane[0] = n.x;
    plane[1] = n.y;
    plane[2] = n.z;
    plane[3] = -Vec3Dot(n, through);
}

} // namespace

CFakeSpotLight::CFakeSpotLight(const Vec3& position, const Vec3& direction, float fallof, float radius)
    : m_position(position), m_direction(direction), m_fallof(fallof), m_radius(radius)
{
}

void CFakeSpotLight::Basis(Vec3* d, Vec3* u, Vec3* v) const
{
    *d = Vec3GetNormalized(m_direction);
    MakePerpendicularBasis(*d, *u, *v);
}

void CFakeSpotLight::GetSpotOBB(ObbRecord* box)
{
    Vec3 d, u, v;
    Basis(&d, &u, &v);
    // Half the full angle, in radians. With a fallof of 90 and a radius of 10, t is 1: the box
    // centre lies 5 along the direction, and the half sizes are 10, 10 and 5, reaching from the
    // light to its far end.
    const float t = std::tan(m_fallof * 0.5f * kDegToRad);
    const Vec3 centre = Vec3Add(m_position, Vec3Scale(d, m_radius * 0.5f));
    const Vec3 axes[3] = {u, v, d};
    for (int i = 0; i < 3; ++i) {
        box->m[4 * i] = axes[i].x;
        box->m[4 * i + 1] = axes[i].y;
        box->m[4 * i + 2] = axes[i].z;
        box->m[4 * i + 3] = Vec3Get(centre, i);
    }
    box->m[12] = box->m[13] = m_radius * t;
    box->m[14] = m_radius * 0.5f;
    box->m[15] = 1.0f;
}

void CFakeSpotLight::GetWorldAOEBox(Vec3* min, Vec3* max)
{
    Vec3 d, u, v;
    Basis(&d, &u, &v);
    const float rt = m_radius * std::tan(m_fallof * 0.5f * kDegToRad);
    const Vec3 c = Vec3Add(m_position, Vec3Scale(d, m_radius));
    // The light's position, the centre of the far end and the four points where the u and v axes
    // meet its edge; the result is the box around these six.
    const Vec3 points[6] = {m_position,
                            c,
                            Vec3Add(c, Vec3Scale(u, rt)),
                            Vec3Sub(c, Vec3Scale(u, rt)),
                            Vec3Add(c, Vec3Scale(v, rt)),
                            Vec3Sub(c, Vec3Scale(v, rt))};
    *min = Vec3(1e9f, 1e9f, 1e9f);
    *max = Vec3(-1e9f, -1e9f, -1e9f);
    for (const Vec3& p : points)
        for (int i = 0; i < 3; ++i) {
            Vec3At(*min, i) = std::fmin(Vec3Get(*min, i), Vec3Get(p, i));
            Vec3At(*max, i) = std::fmax(Vec3Get(*max, i), Vec3Get(p, i));
        }
}

void CFakeSpotLight::GetSpotFrustumPlanes(float planes[6][4], float z_near, float z_far)
{
    Vec3 d, u, v;
    Basis(&d, &u, &v);
    const float h = m_fallof * 0.5f * kDegToRad;
    const float s = std::sin(h), c = std::cos(h);
    // The side normals point inward and have unit length, since d and u are perpendicular. A point
    // r along d and x along u gives r * s + x * c, which is not negative while x is at least -r *
    // tan(h).
    SetPlane(planes[0], Vec3Add(Vec3Scale(d, s), Vec3Scale(u, c)), m_position);
    SetPlane(planes[1], Vec3Sub(Vec3Scale(d, s), Vec3Scale(u, c)), m_position);
    SetPlane(planes[2], Vec3Sub(Vec3Scale(d, s), Vec3Scale(v, c)), m_position);
    SetPlane(planes[3], Vec3Add(Vec3Scale(d, s), Vec3Scale(v, c)), m_position);
    SetPlane(planes[4], d, Vec3Add(m_position, Vec3Scale(d, z_near)));
    SetPlane(planes[5], Vec3Negate(d), Vec3Add(m_position, Vec3Scale(d, z_far)));
}

CFakeLightNode::CFakeLightNode() { m_world.SetIdentity(); }

int CFakeLightNode::CollideOBB(const ObbRecord&, t_part_hit* hits, int capacity)
{
    ++m_queries;
    int count = 0;
    // The box is ignored. Hits come in part order and stop at the capacity: parts of 2 and 3
    // triangles with room for 4 give both of part 0, then triangles 0 and 1 of part 1.
    for (size_t p = 0; p < m_parts.size(); ++p)
        for (int t = 0; t < m_parts[p].mesh->GetNumTriangles() && count < capacity; ++t)
            hits[count++] = {t, int32_t(p)};
    return count;
}

int CFakeLightNode::GetPart(int part, CMesh** mesh, Matrix44* node, Matrix44* local)
{
    // An index out of range returns 0 and leaves the outputs untouched.
    if (part < 0 || size_t(part) >= m_parts.size())
        return 0;
    *mesh = m_parts[size_t(part)].mesh;
    *node = m_parts[size_t(part)].node;
    *local = m_parts[size_t(part)].local;
    return 1;
}

void CFakeLightNode::AddPart(CMesh* mesh)
{
    t_part part;
    part.mesh = mesh;
    part.node.SetIdentity();
    part.local.SetIdentity();
    m_parts.push_back(part);
}
