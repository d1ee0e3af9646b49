// The volume base: its reflected members, copies, and the physics box that a
// forced-physical volume or one whose physics record says kind 4 gets.
#include "geometry/volume/volume.h"

#include "foundation/ntuple/ntuple.h"
#include "geometry/model/phys_record.h"
#include "mesh/render_atom.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene.h"

#include <cmath>
#include <cstring>

// Gives volumes their reflected members and an optional physics body shaped like their local
// bounds. OnLoaded calls CreatePhysics, which decides whether a body is wanted; from then on
// PreTMChange reshapes and moves it, for forced volumes only, and the destructor releases it. Both
// paths get their box from WorldBoxUnder, which turns GetLocalBounds into a world-space oriented
// box. The pointer m_phys_obj is the shared state: null means no body, and both CreatePhysics and
// CopyFrom leave an existing one in place.
CRTTI CVolume::ms_rtti("CVolume", sizeof(CVolume), &CGeometryNode::ms_rtti);

namespace {

// The rigid body of a physical box: object kind 0, body type 1.
constexpr int kRigidBody = 0;
constexpr int kBodyType = 1;

}  // namespace

CVolume::CVolume(CScene* scene) : CGeometryNode(scene)
{
    // Static, so all volumes share one flag and one member table.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"editor_color", 0, CV_MEMBER_OFFSET(editor_color), 4, MT_U, MF_READ | MF_WRITE, nullptr},
        {"block_LOS", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CVolume::Accessor},
        {"block_LOF", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CVolume::Accessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "geometry/volume/volume");
    SetRtFlags(GetRtFlags() | SO_VIS_SKIP);
}

CVolume::~CVolume()
{
    ReleasePhysics();
}

int CVolume::Accessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    // The object arrives as an untyped pointer to its CBaseObject part; the cast rejects anything
    // that is not a volume.
    auto* self = dynamic_cast<CVolume*>(static_cast<CBaseObject*>(object));
    if (!self || selector < 0 || selector > 1)
        return 0;
    const uint32_t bit = selector == 0 ? BLOCK_LINE_OF_SIGHT : BLOCK_LINE_OF_FIRE;
    // Direction 0 reads the flag into the value; any other direction writes it from the value.
    if (direction == 0)
        return value->SetBool(0, (self->m_block_flags & bit) ? 1 : 0);
    int32_t on = 0;
    if (!value->GetBool(0, &on))
        return 0;
    self->m_block_flags = on ? self->m_block_flags | bit : self->m_block_flags & ~bit;
    return 1;
}

int CVolume::CopyFrom(CSceneObject* other)
{
    auto* source = dynamic_cast<CVolume*>(other);
    // Volumes copy only from their own helper type, and a refusal comes before anything has
    // changed.
    if (!source || source->GetHelperType() != GetHelperType())
        return 0;
    CScene* scene = GetScene();
    CPhysSimCtx* context = scene ? scene->GetPhysSimCtx() : nullptr;
    if (source->m_phys_obj && context && !m_phys_obj) {
        // The clone needs this scene's simulation context, and is made only when this volume has
        // no body yet, so none is overwritten. The owner is then pointed at the copy.
        m_phys_obj = source->m_phys_obj->Clone(context, this);
        if (m_phys_obj)
            m_phys_obj->m_owner = this;
    }
    editor_color = source->editor_color;
    m_block_flags = source->m_block_flags;
    return CGeometryNode::CopyFrom(other);
}

// Entries 0 to 11 hold three groups of four, a unit axis followed by one centre coordinate, and
// entries 12 to 14 the half extents. Bounds (0,0,0) to (2,4,6) under a scale of 2 and a shift of
// 10 in x give centre (12,4,6) and half extents (2,4,6).
void CVolume::WorldBoxUnder(const Matrix44& world, ObbRecord* out)
{
    Vec3 min, max;
    GetLocalBounds(&min, &max);
    const Vec3 centre = world.TransformPoint(Vec3((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f,
                                                  (min.z + max.z) * 0.5f));
    const float centre_at[3] = {centre.x, centre.y, centre.z};
    const float half[3] = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    for (int i = 0; i < 3; ++i) {
        Vec3 axis = world.GetColumn(i);
        const float length = std::sqrt(Vec3Dot(axis, axis));
        // A collapsed axis stays zero instead of being divided by zero, and its extent comes out
        // as 0.
        if (length > 0.0f)
            axis = Vec3Scale(axis, 1.0f / length);
        out->m[4 * i] = axis.x;
        out->m[4 * i + 1] = axis.y;
        out->m[4 * i + 2] = axis.z;
        out->m[4 * i + 3] = centre_at[i];
        out->m[12 + i] = half[i] * length;
    }
    out->m[15] = 0.0f;
}

// Answers 1 on every path, even when no body is made, so callers must look at m_phys_obj to know
// whether one exists.
int CVolume::CreatePhysics()
{
    if (m_phys_obj)
        return 1;
    const bool forced = (GetSysFlags() & kForcedPhysics) != 0;
    t_phys_record record;
    // The physics record is read only when the volume is not forced; a forced one gets its box
    // whatever the record says.
    if (!forced && !(ReadPhysRecord(this, &record) && record.kind == kPhysicsKindBox))
        return 1;
    CScene* scene = GetScene();
    CPhysSimCtx* context = scene ? scene->GetPhysSimCtx() : nullptr;
    if (!context)
        return 1;
    m_phys_obj = context->CreatePhysObj(kRigidBody, kBodyType);
    if (!m_phys_obj) {
        Error("\"%s\" - the simulation context made no physics body (kind %u): the volume stays without one",
              GetName() ? GetName() : "", unsigned(kPhysicsKindBox));
        return 1;
    }
    m_phys_obj->m_owner = this;
    const Matrix44& world = GetWorldTM();
    ObbRecord box;
    WorldBoxUnder(world, &box);
    const Vec3 half(box.Extent(0), box.Extent(1), box.Extent(2));
    // The shape sits in the body's frame: the box centre seen from the node's position, turned
    // into the node's axes.
    const Vec3 offset = Vec3Sub(box.Centre(), world.GetTranslation());
    Matrix44 local;
    local.SetIdentity();
    // Each dot product measures the offset along one box axis. An offset of (0,0,3) with axis 0
    // pointing along world z gives a local x of 3.
    local.SetTranslation(Vec3(Vec3Dot(box.Axis(0), offset), Vec3Dot(box.Axis(1), offset),
                              Vec3Dot(box.Axis(2), offset)));
    m_phys_obj->SetShapeOrientedBox(&half, &local);
    m_phys_obj->SetTM(&world);
    m_phys_obj->SetContactSwitches(1, 1);
    m_phys_obj->EnablePhysics(1);
    m_phys_obj->SetBodyFlag(PHB_SWITCH_2, 0);
    return 1;
}

int CVolume::ReleasePhysics()
{
    ReleasePhysObj(this, &m_phys_obj);
    return 1;
}

// Only forced volumes have their body moved here; others return the base result. Where
// CreatePhysics puts the body at the node and offsets the shape, this centres the shape and puts
// the body at the box centre.
int CVolume::PreTMChange(const Matrix44& new_local, const Matrix44* old_local)
{
    const int moved = CSceneObject::PreTMChange(new_local, old_local);
    if (!m_phys_obj || !(GetSysFlags() & kForcedPhysics))
        return moved;
    const CSceneObject* parent = GetParent();
    // Built from the matrix passed in, so the box matches the new placement; without a parent the
    // local matrix is already the world one.
    const Matrix44 world = parent ? GetParent()->GetWorldTM().Multiply(new_local) : new_local;
    ObbRecord box;
    WorldBoxUnder(world, &box);
    const Vec3 half(box.Extent(0), box.Extent(1), box.Extent(2));
    m_phys_obj->SetShapeBox(&half);
    Matrix44 placed;
    placed.SetIdentity();
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis = box.Axis(i);
        // Axes go into columns here, unlike the box record, which keeps each axis in consecutive
        // entries. The scale is left out because the half extents already carry it.
        placed.m[i] = axis.x;
        placed.m[4 + i] = axis.y;
        placed.m[8 + i] = axis.z;
    }
    placed.SetTranslation(box.Centre());
    return m_phys_obj->SetTM(&placed);
}

int CVolume::OnLoaded()
{
    // The base class finishes loading first, and its result is returned, since CreatePhysics has
    // no failure to report.
    const int loaded = CGeometryNode::OnLoaded();
    CreatePhysics();
    return loaded;
}

int CVolume::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    return 1;
}

CBaseObject* CVolume::GetPhysObject()
{
    // Null as long as the volume has no body, so callers need to test it.
    return m_phys_obj;
}
