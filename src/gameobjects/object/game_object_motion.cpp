// CGameObject: the velocity estimate and the geometric helpers (matrices
// from directions, sides of the object's planes, objects in a sphere).
#include "gameobjects/object/game_object.h"

#include "core/lists/obj_list.h"
#include "foundation/rtti/cached_cast.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"
#include "scene/subdivision/scene_subdivision.h"

#include <cmath>

namespace {

// Built once on first use and kept for the whole run, so GetWorldMatrix can return a reference
// even without a scene object.
const Matrix44& IdentityMatrix44()
{
    static const Matrix44 identity = [] {
        Matrix44 m;
        m.SetIdentity();
        return m;
    }();
    return identity;
}

// Collects the game objects of the visited scene objects that the filter accepts.
class CSphereCollector : public CSubdivObjectVisitor {
public:
    // The filter is held by reference, so it must outlive the collector.
    CSphereCollector(std::vector<CGameObject*>* out, const CGameObject::ObjectFilter& filter)
        : m_out(out), m_filter(filter)
    {
    }
    // Turns no box away; the choice is left to the sphere query and VisitObject.
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3*, const Vec3*) override
    {
        CGameSimObjectIface* bound = object ? object->GetGameObject() : nullptr;
        auto* game_object = bound ? CachedCast<CGameObject>(bound->GetObject()) : nullptr;
        // An empty filter accepts each game object. Scene objects without a CGameObject were
        // already dropped by the null test.
        if (game_object && (!m_filter || m_filter(game_object)))
            m_out->push_back(game_object);
        return true;
    }

private:
    std::vector<CGameObject*>* m_out;
    const CGameObject::ObjectFilter& m_filter;
};

}  // namespace

const Matrix44& CGameObject::GetWorldMatrix() const
{
    // Without a scene object the object counts as standing unrotated at the origin.
    return m_scene_obj ? m_scene_obj->GetWorldTM() : IdentityMatrix44();
}

// ---- velocity estimate ----

void CGameObject::TakeVelocitySample(float time)
{
    // Calls that come too early change nothing, so the next sample spans the whole time since the
    // last one taken.
    if (!(time - m_last_sample_time > kVelocityPeriod))
        return;
    const Vec3 position = GetWorldMatrix().GetTranslation();
    const float elapsed = time - m_last_sample_time;
    // Moving 2 units along x in 0.5 gives a velocity of 4 along x.
    m_velocity = Vec3((position.x - m_last_position.x) / elapsed, (position.y - m_last_position.y) / elapsed,
                      (position.z - m_last_position.z) / elapsed);
    m_last_position = position;
    m_last_sample_time = time;
    ++m_velocity_samples;
}

float CGameObject::EstimatedVelocityMag() const
{
    // The first sample after a reset is measured from an old position and a placeholder time, so
    // its velocity means nothing. The second is the first real one.
    return m_velocity_samples >= 2 ? Vec3Length(m_velocity) : 0.0f;
}

void CGameObject::EstimatedVelocity(Vec3* out) const { *out = m_velocity_samples >= 2 ? m_velocity : Vec3(); }

void CGameObject::ResetVelocityEstimate()
{
    // The old velocity and position stay stored; the zero count hides them.
    m_velocity_samples = 0;
    m_last_sample_time = -1.0f;
}

void CGameObject::EnableVelocityEstimate(int enable)
{
    // Switching off keeps the last estimate readable; switching on starts afresh, even when it was
    // already on.
    m_velocity_enabled = enable;
    if (enable)
        ResetVelocityEstimate();
}

// ---- matrices and sides ----

int CGameObject::MatrixFromDir(const Vec3& dir, Matrix44* out)
{
    const Vec3 up(0.0f, 1.0f, 0.0f);
    // A direction along the vertical, or close to zero length, leaves no usable right axis. The
    // result is then 0 and out stays untouched.
    const Vec3 test = Vec3Cross(dir, up);
    if (std::fabs(test.x) < 0.001f && std::fabs(test.y) < 0.001f && std::fabs(test.z) < 0.001f)
        return 0;
    // For dir (0, 0, 1) this gives right (1, 0, 0) and new_up (0, 1, 0).
    const Vec3 right = Vec3GetNormalized(Vec3Cross(up, dir));
    const Vec3 new_up = Vec3GetNormalized(Vec3Cross(dir, right));
    out->SetIdentity();
    out->SetColumn(0, right);
    out->SetColumn(1, new_up);
    // Stored as given, so the caller must pass a unit vector.
    out->SetColumn(2, dir);
    return 1;
}

int CGameObject::MatrixToPoint(const Vec3& point, Matrix44* out)
{
    const Matrix44& world = GetWorldMatrix();
    const Vec3 from = world.GetTranslation();
    // Height is dropped so that the result turns only about the vertical axis.
    const Vec3 flat(point.x - from.x, 0.0f, point.z - from.z);
    // A point straight above or below gives no heading, so the present orientation is kept. The
    // length test runs first, so a zero vector is not normalized.
    if (!(Vec3Length(flat) >= 0.0001f) || !MatrixFromDir(Vec3GetNormalized(flat), out))
        *out = world;
    out->SetTranslation(point);
    return 1;
}

int CGameObject::ClassifyWhichSide(CGameObject* other, int axis)
{
    if (!other || axis < 0 || axis > 2)
        return 0;
    const Matrix44& world = GetWorldMatrix();
    const Vec3 from = world.GetTranslation();
    const Vec3 to = other->GetWorldMatrix().GetTranslation();
    // The signed distance along the chosen axis: with axis 2, ahead is positive and behind
    // negative.
    const float distance = Vec3Dot(world.GetColumn(axis), Vec3(to.x - from.x, to.y - from.y, to.z - from.z));
    if (std::fabs(distance) < kSideTolerance)
        return 0;
    return distance < 0.0f ? -1 : 1;
}

// ---- objects in a sphere ----

int CGameObject::CollectObjectsInSphere(const Vec3& centre, float radius, std::vector<CGameObject*>* out,
                                        const ObjectFilter& filter)
{
    auto* scene = m_scene_obj ? m_scene_obj->GetScene() : nullptr;
    CSceneSubdivision* subdivision = scene ? scene->GetSubdivision() : nullptr;
    // 0 means that no search was possible; a search that finds nothing gives 1. Hits are appended,
    // and out is not cleared.
    if (!subdivision)
        return 0;
    CSphereCollector collector(out, filter);
    subdivision->ProcessObjectsInSphere(&collector, nullptr, centre, radius, nullptr);
    return 1;
}

int CGameObject::QuerySphere(const Vec3& centre, float radius, CObjList* list)
{
    std::vector<CGameObject*> found;
    // On failure the caller's list is left as it was.
    if (!CollectObjectsInSphere(centre, radius, &found))
        return 0;
    for (CGameObject* object : found)
        list->Add(object);
    return 1;
}
