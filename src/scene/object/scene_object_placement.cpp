// CSceneObject: the local transform and the cached world data derived from
// it (world transform, its inverse, the world box and the oriented box), and
// the mapping into the scene's subdivision.
#include "scene/object/scene_object.h"

#include "foundation/geometry/box_queries.h"
#include "foundation/perf/perf_monitor.h"
#include "scene/graph/scene.h"
#include "scene/subdivision/scene_subdivision.h"

#include <cstring>

namespace {

// The world box flag is left out because InvalidateSubtree clears it only when a transform was
// stored.
constexpr uint32_t kTransformCaches = SO_DERIVED_VALID | SO_WORLD_TM_VALID | SO_INV_WORLD_TM_VALID;

// The affine inverse of the matrix (identity rotation when it has none).
Matrix44 AffineInverse(const Matrix44& matrix)
{
    Matrix44 inverse;
    if (!Matrix33Inverse(matrix, inverse))
        inverse.SetIdentity();
    return inverse;
}

// The contribution of an object to a linked world transform: its local transform, after its
// node binding's matrix when it has one.
Matrix44 LinkContribution(const Matrix44& local, const CSceneObject::t_link* link)
{
    return link && link->binding ? link->binding->GetMatrix().Multiply(local) : local;
}

}  // namespace

const Matrix44& CSceneObject::GetWorldTM()
{
    // The result refers to a member and changes with later moves, so code that needs the old value
    // must copy it first. Without a parent the local transform is the world transform.
    return m_link && m_link->parent ? GetLinkedWorldTM() : m_local;
}

const Matrix44& CSceneObject::GetLinkedWorldTM()
{
    // An object with its own node binding is recomputed on each call, as the binding's matrix is
    // fetched anew and the cached flag says nothing about it.
    if ((m_rt_flags & SO_WORLD_TM_VALID) && !(m_link && m_link->binding))
        return m_world;
    std::vector<CSceneObject*> chain;
    for (CSceneObject* object = this; object; object = object->GetParent())
        chain.push_back(object);
    Matrix44 world = LinkContribution(chain.back()->m_local, chain.back()->m_link.get());
    // The chain runs from this object up to the root, so it is multiplied from the back: for
    // child, parent and root the result is root * parent * child. Reversing the order would apply
    // the transforms in the wrong frames.
    for (size_t i = chain.size() - 1; i-- > 0;)
        world = world.Multiply(LinkContribution(chain[i]->m_local, chain[i]->m_link.get()));
    m_world = world;
    m_rt_flags |= SO_WORLD_TM_VALID;
    return m_world;
}

const Matrix44& CSceneObject::GetInvWorldTM()
{
    // Computed on first request and kept until InvalidateSubtree clears the flag.
    if (!(m_rt_flags & SO_INV_WORLD_TM_VALID)) {
        m_inv_world = AffineInverse(GetWorldTM());
        m_rt_flags |= SO_INV_WORLD_TM_VALID;
    }
    return m_inv_world;
}

void CSceneObject::InvalidateSubtree(bool transform_stored)
{
    m_rt_flags &= ~kTransformCaches;
    if (transform_stored) {
        m_rt_flags &= ~uint32_t(SO_WORLD_BOX_VALID);
        m_rt_flags |= SO_TM_CHANGED;
    }
    if (m_children) {
        // Descendants derive their world transforms from this one, so their caches must fall with
        // it.
        for (CSceneObject* child : *m_children)
            child->InvalidateSubtree(transform_stored);
    }
}

void CSceneObject::StoreLocalTM(const Matrix44& matrix)
{
    // This is the bare store: it neither checks the transform lock nor calls hooks, which is left
    // to the callers. The stamp grows with each store, even of an equal matrix.
    m_local = matrix;
    InvalidateSubtree(true);
    ++m_tm_stamp;
}

void CSceneObject::SetLocalTM(const Matrix44& matrix, int notify)
{
    // A locked object ignores the request silently, and no hook runs.
    if (m_sys_flags & SCENE_OBJECT_LOCK_TRANSFORM)
        return;
    Matrix44 stored = matrix;
    if (notify) {
        // The matrix is adjusted before anyone is told of it, so PreTMChange and the game object
        // see the value that will be stored. Both run while m_local still holds the old transform.
        AdjustNewLocalTM(&stored);
        PreTMChange(stored, &m_local);
    }
    // The game object is told even when notify is 0.
    if (m_game_object)
        m_game_object->OnSetTransform(stored, m_local);
    StoreLocalTM(stored);
}

void CSceneObject::SetPosition(const Vec3& position, int notify)
{
    Matrix44 matrix = GetWorldTM();
    matrix.SetTranslation(position);
    SetLocalTM(matrix, notify);
}

int CSceneObject::SetLocalTransformUpdateLinks(const Matrix44& matrix, int notify)
{
    CV_PERF_MONITOR("CSceneObject_SetLocalTransformUpdateLinks", nullptr);
    return MoveInSubdivision(matrix, notify, true);
}

int CSceneObject::SetLocalTransformUpdateLinksDontSyncProxies(const Matrix44& matrix)
{
    CV_PERF_MONITOR("CSceneObject_SetLocalTransformUpdateLinksDontSyncProxies", nullptr);
    return MoveInSubdivision(matrix, 0, false);
}

int CSceneObject::MoveInSubdivision(const Matrix44& matrix, int notify, bool sync_proxies)
{
    // The comparison is bitwise over the first 12 floats, so 0.0 and -0.0 count as different. An
    // equal matrix returns before any hook or subdivision work.
    if (std::memcmp(matrix.m, m_local.m, 12 * sizeof(float)) == 0)
        return 1;
    const Vec3* min = nullptr;
    const Vec3* max = nullptr;
    GetCurrentBoxPtr(&min, &max);
    // The pointers lead to the object's own cached box, which the second query overwrites, so the
    // old corners have to be copied before the move.
    const Vec3 old_min = *min, old_max = *max;
    // Only the SetLocalTM path reaches the game object. The direct store bypasses it and therefore
    // needs its own lock test.
    if (sync_proxies)
        SetLocalTM(matrix, notify);
    else if (!(m_sys_flags & SCENE_OBJECT_LOCK_TRANSFORM))
        StoreLocalTM(matrix);
    GetCurrentBoxPtr(&min, &max);
    return UpdateSubdivision(old_min, old_max, *min, *max);
}

int CSceneObject::GetLocalBounds(Vec3* min, Vec3* max)
{
    *min = Vec3(-0.5f, -0.5f, -0.5f);
    *max = Vec3(0.5f, 0.5f, 0.5f);
    // The 0 tells GetCurrentBoxPtr that the bounds have not changed, so a cached world box may be
    // reused.
    return 0;
}

int CSceneObject::GetCurrentBoxPtr(const Vec3** min, const Vec3** max, int32_t* stamp)
{
    // No performance counter here: the subdivision asks for boxes in its inner loops, where the
    // counter itself cost a quarter of a query.
    Vec3 local_min, local_max;
    const int changed = GetLocalBounds(&local_min, &local_max);
    // The stamp counts changes of the local bounds only; a move alone does not raise it.
    if (changed)
        ++m_box_stamp;
    if (stamp)
        *stamp = m_box_stamp;
    *min = &m_world_min;
    *max = &m_world_max;
    // Bounds already given in world space are copied as they are, and the transform is not
    // applied.
    if (m_rt_flags & SO_BOUNDS_IN_WORLD) {
        m_world_min = local_min;
        m_world_max = local_max;
        return changed;
    }
    // The cached box is reused only if the bounds are unchanged and no transform was stored since.
    // Otherwise it is rebuilt and 1 is returned.
    if (!changed && (m_rt_flags & SO_WORLD_BOX_VALID))
        return 0;
    TransformAabb(local_min, local_max, m_world_min, m_world_max, GetWorldTM());
    m_rt_flags |= SO_WORLD_BOX_VALID;
    return 1;
}

void CSceneObject::GetCurrentBox(Vec3* min, Vec3* max)
{
    const Vec3* box_min = nullptr;
    const Vec3* box_max = nullptr;
    GetCurrentBoxPtr(&box_min, &box_max);
    *min = *box_min;
    *max = *box_max;
}

int CSceneObject::GetCurrentWorldBox(Vec3* minimum, Vec3* maximum)
{
    GetCurrentBox(minimum, maximum);
    return 1;
}

void CSceneObject::GetWorldOBB(ObbRecord* out)
{
    Vec3 min, max;
    GetLocalBounds(&min, &max);
    // Bounds from (0, 0, 0) to (2, 4, 6) give half extents (1, 2, 3) and a centre at (1, 2, 3).
    // The half extents stay in local units; only the centre and the axes go through the matrix.
    const Vec3 half((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f);
    const Vec3 centre(min.x + half.x, min.y + half.y, min.z + half.z);
    Matrix44 identity;
    identity.SetIdentity();
    const Matrix44& matrix = (m_rt_flags & SO_BOUNDS_IN_WORLD) ? identity : GetWorldTM();
    const Vec3 world_centre = matrix.TransformPoint(centre);
    const float centre_at[3] = {world_centre.x, world_centre.y, world_centre.z};
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis = matrix.GetColumn(i);
        // Each group of four holds one axis followed by one coordinate of the centre, so the
        // centre ends up in elements 3, 7 and 11. The half extents follow from element 12.
        out->m[4 * i] = axis.x;
        out->m[4 * i + 1] = axis.y;
        out->m[4 * i + 2] = axis.z;
        out->m[4 * i + 3] = centre_at[i];
    }
    out->m[12] = half.x;
    out->m[13] = half.y;
    out->m[14] = half.z;
    out->m[15] = 0.0f;
}

int CSceneObject::PreTMChange(const Matrix44&, const Matrix44*)
{
    // Neither matrix is used here; the call only passes the move on to the children.
    if (m_children) {
        for (CSceneObject* child : *m_children)
            child->OnParentMoved();
    }
    return 0;
}

int CSceneObject::OnParentMoved()
{
    // Only an object that is already mapped is mapped again, but the notice travels on to the
    // children either way. Unmapping first clears SO_MAPPED, so MapObject does not remove the
    // object a second time.
    if (m_rt_flags & SO_MAPPED) {
        UnmapFromSubdivision(this);
        EstablishSceneLinks();
    }
    if (m_children) {
        for (CSceneObject* child : *m_children)
            child->OnParentMoved();
    }
    return 0;
}

// ---- the subdivision ----

namespace {

// Maps the object with the operation unless its mapping is disabled (reported with the prefix).
template <typename TAdd>
int MapObject(CSceneObject* object, const char* prefix, TAdd add)
{
    if (object->GetRtFlags() & SO_NO_SUBDIVISION) {
        object->Error("%s: \"%s\" - scene subdivision mapping disabled", prefix,
                      object->GetName() ? object->GetName() : "");
        return 1;
    }
    CSceneSubdivision* subdivision = object->GetScene() ? object->GetScene()->GetSubdivision() : nullptr;
    if (!subdivision)
        return 1;
    // An object mapped earlier is taken out first so that it is not entered twice.
    if (object->GetRtFlags() & SO_MAPPED)
        subdivision->RemoveObject(object);
    add(subdivision);
    object->SetRtFlags(object->GetRtFlags() | SO_MAPPED);
    return 1;
}

}  // namespace

int CSceneObject::EstablishSceneLinks()
{
    return MapObject(this, "CSceneObject::EstablishSceneLinks",
                     [this](CSceneSubdivision* subdivision) { subdivision->AddObject(this); });
}

int CSceneObject::LinkToSubdivisionRoot()
{
    return MapObject(this, "CSceneObject::LinkToSubdivisionRoot",
                     [this](CSceneSubdivision* subdivision) { subdivision->AddObjectToRoot(this); });
}

int CSceneObject::UpdateSubdivision(const Vec3& old_min, const Vec3& old_max, const Vec3& new_min, const Vec3& new_max)
{
    CSceneSubdivision* subdivision = GetScene() ? GetScene()->GetSubdivision() : nullptr;
    // UpdateObject2 takes the new box before the old one, the reverse of this method's own
    // parameters.
    if (!(m_rt_flags & SO_NO_SUBDIVISION) && subdivision)
        subdivision->UpdateObject2(this, new_min, new_max, old_min, old_max);
    return 1;
}

int CSceneObject::UnmapFromSubdivision(CSceneObject* object)
{
    if ((m_rt_flags & SO_NO_SUBDIVISION) || !(m_rt_flags & SO_MAPPED))
        return 1;
    if (CSceneSubdivision* subdivision = GetScene() ? GetScene()->GetSubdivision() : nullptr)
        subdivision->RemoveObject(object);
    // The flag is cleared even when there is no scene or subdivision to remove the object from.
    m_rt_flags &= ~uint32_t(SO_MAPPED);
    return 1;
}

int CSceneObject::ValidateSubdivMapping(int32_t)
{
    const char* name = m_name.GetTextOrEmpty();
    int ok = 1;
    if ((m_rt_flags & SO_NO_SUBDIVISION) && (m_rt_flags & SO_MAPPED))
        Error("Object \"%s\" mapped to subdivision while mapping is disabled", name);
    // Only a missing mapping turns the result to 0; the other two findings are reported but still
    // leave it at 1.
    if (!(m_rt_flags & SO_NO_SUBDIVISION) && !(m_rt_flags & SO_MAPPED)) {
        Error("Object \"%s\" not mapped to spatial subdivision", name);
        ok = 0;
    }
    if ((m_sys_flags & SCENE_OBJECT_STATIC_OCCLUDER) && (m_rt_flags & SO_PREFAB_INSTANCE))
        Error("Object \"%s\" is prefab tagged as static occluder", name);
    return ok;
}

// Reports no hit and leaves the query untouched.
int CSceneObject::RayPick(t_trace_query&) { return 0; }
