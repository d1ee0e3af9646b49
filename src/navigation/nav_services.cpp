// The line-segment closest points, the random cone direction and the sphere
// collection (nav_services.h).
#include "navigation/nav_services.h"

#include "foundation/random/mt_random.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"
#include "scene/subdivision/scene_subdivision.h"

#include <cmath>

namespace {

// Below this det⁴ (det about 0.0562) the line and the segment count as parallel.
constexpr float kNavParallelDet4 = 1e-5f;

// Gathers the geometry nodes a sphere query visits and always asks for more.
class CNavSphereCollector : public CSubdivObjectVisitor {
public:
    // The list stays the caller's and must outlive the collector; visited objects are appended as
    // plain pointers after whatever it already holds.
    explicit CNavSphereCollector(std::vector<CSceneObject*>* out) : m_out(out) {}
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3*, const Vec3*) override
    {
        if (object->GetSceneObjectType() == 0)
            m_out->push_back(object);
        return true;
    }

private:
    std::vector<CSceneObject*>* m_out;
};

}  // namespace

// Minimises |delta + s d0 - t d1|², which expands to a00 s² + 2 a01 s t + a11 t² + 2 b0v s + 2 b1v
// t + c. Only t is limited; when it is pinned to an end, s is solved again for that end. Example:
// a0 (0,0,0), a1 (2,0,0), b0 (1,3,-1), b1 (1,3,1) give a00 = a11 = 4, a01 = 0, b0v = b1v = -2, c =
// 11, det = 16 and numer = 8, so s = t = 0.5 and the value is 9.
float LineSegmentClosest(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, float* s_out, float* t_out)
{
    const Vec3 d0 = Vec3Sub(a1, a0);
    const Vec3 d1 = Vec3Sub(b1, b0);
    const Vec3 delta = Vec3Sub(a0, b0);
    const float a00 = Vec3Dot(d0, d0);
    const float a01 = -Vec3Dot(d0, d1);
    const float a11 = Vec3Dot(d1, d1);
    const float b0v = Vec3Dot(delta, d0);
    const float b1v = -Vec3Dot(delta, d1);
    const float c = Vec3Dot(delta, delta);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    const float det2 = det * det;
    float s, t, value;
    // Written as a negated comparison so that a NaN determinant also lands here, where nothing
    // divides by det.
    if (!(det2 * det2 > kNavParallelDet4)) {
        s = -b0v / a00;
        t = 0.0f;
        value = c + b0v * s;
    } else {
        // numer is t times det, so comparing it with 0 and det places t against both segment ends
        // before any division.
        const float numer = a01 * b0v - a00 * b1v;
        if (numer < 0.0f) {
            t = 0.0f;
            s = -b0v / a00;
            value = c + b0v * s;
        } else if (numer <= det) {
            const float inv = 1.0f / det;
            t = numer * inv;
            s = (a01 * b1v - a11 * b0v) * inv;
            value = c + t * (a11 * t + a01 * s + 2.0f * b1v) + s * (a01 * t + a00 * s + 2.0f * b0v);
        } else {
            t = 1.0f;
            s = -(a01 + b0v) / a00;
            value = c + a11 + 2.0f * b1v + (a01 + b0v) * s;
        }
    }
    if (s_out)
        *s_out = s;
    if (t_out)
        *t_out = t;
    return value;
}

void RandomDirInCone(Vec3* out, float half_angle)
{
    const uint32_t a = g_random.RandInt();
    const uint32_t b = g_random.RandInt();
    // Equal steps of height cut equal areas from a sphere, so an even draw of y spreads evenly
    // over the cap. For a half angle of π/3 and a draw of 0.5, y = 1 - 0.5 * 0.5 = 0.75 and r is
    // about 0.661.
    const float y = 1.0f - RandUnit(b) * (1.0f - std::cos(half_angle));
    const float r = std::sqrt(std::fmax(0.0f, 1.0f - y * y));
    const float phi = RandUnit(a) * 6.2831855f;
    *out = Vec3(r * std::cos(phi), y, r * std::sin(phi));
}

int CollectObjectsInSphere(CScene* scene, const Vec3& centre, float radius, std::vector<CSceneObject*>* out)
{
    CSceneSubdivision* subdivision = scene->GetSubdivision();
    // Also answers 1, with out untouched, so the result does not tell a scene without a
    // subdivision from an empty sphere.
    if (!subdivision)
        return 1;
    CNavSphereCollector collector(out);
    subdivision->ProcessObjectsInSphere(&collector, nullptr, centre, radius, nullptr);
    return 1;
}
