// CQuorvModelInterface: building, lifetime, bones and the bodies' write-back into them.
#include "quorv/model/quorv_model_interface.h"

#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
#include "foundation/math/matrix_utils.h"
#include "geometry/model/anim_model.h"
#include "physics/iface/phys_ctx.h"
#include "quorv/actuators/actuator2.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <string>

CQuorvModelInterface::CQuorvModelInterface(CQuorvSimCtx* ctx) : m_ctx(ctx)
{
    m_tm.SetIdentity();
    m_root_offset.SetIdentity();
}

CQuorvModelInterface::~CQuorvModelInterface()
{
    Clear();
}

int CQuorvModelInterface::ParseModelKeyword(const char*, CIStream*)
{
    return 0;
}

CAnimSequencer* CQuorvModelInterface::GetSequencer() const
{
    return m_model ? m_model->GetSequencer() : nullptr;
}

CQuorvRBody* CQuorvModelInterface::GetBody(int body) const
{
    return body >= 0 && body < GetBodyCount() ? m_bodies[size_t(body)].body : nullptr;
}

void CQuorvModelInterface::InvalidateMatrixCache() const
{
    if (CAnimSequencer* sequencer = GetSequencer())
        sequencer->InvalidateCaches();
}

Matrix44 CQuorvModelInterface::InverseOrIdentity(const Matrix44& m)
{
    Matrix44 inverse;
    if (!Matrix44Inverse(m, inverse))
        inverse.SetIdentity();
    return inverse;
}

int CQuorvModelInterface::BindModel(CAnimModel* model)
{
    // Stored before the check because GetSequencer reads it; after a failure m_model therefore
    // still names the rejected model. A null model ends in the same error.
    m_model = model;
    CAnimSequencer* sequencer = GetSequencer();
    if (!sequencer) {
        Error("CQuorvModelInterface: the model to bind has no animation sequencer");
        return 0;
    }
    m_tm = model->GetLocalTM();
    InvalidateMatrixCache();
    sequencer->AccessMatrixCache(1);
    // The records only: what they held belongs to whoever called Clear before.
    m_bones.clear();
    m_bodies.clear();
    m_joints.clear();
    m_actuators.clear();
    InvalidateMatrixCache();
    sequencer->AccessMatrixCache(0);
    sequencer->ComputeModelMatrices();
    return 1;
}

// Keeps a pointer to the sequencer's own record, so writes through m_bones reach the live bone.
// The name is not checked against m_bones, and a second call appends it again; FindOrAddBone
// avoids that.
int CQuorvModelInterface::AddBone(int, const char* name, int)
{
    CAnimSequencer* sequencer = GetSequencer();
    t_bone* bone = sequencer && name ? sequencer->FindBone(name) : nullptr;
    if (!bone)
        return 0;
    m_bones.push_back(bone);
    return 1;
}

int CQuorvModelInterface::FindBone(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_bones.size(); ++i)
        if (m_bones[i]->name && strcasecmp(m_bones[i]->name, name) == 0)
            return int(i);
    return -1;
}

int CQuorvModelInterface::FindOrAddBone(const char* name)
{
    const int found = FindBone(name);
    if (found >= 0)
        return found;
    // A newly added bone is the last entry, hence size - 1.
    return AddBone(0, name, -1) ? int(m_bones.size()) - 1 : -1;
}

int CQuorvModelInterface::FindBody(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_bodies.size(); ++i)
        if (strcasecmp(m_bodies[i].name.GetTextOrEmpty(), name) == 0)
            return int(i);
    return -1;
}

// Reads only the live records, so the order of parents and children does not matter, but out must
// not be the live array. The copied parent pointers still point at the live bones.
void CQuorvModelInterface::CopyRelativePose(t_bone* out, const t_bone* live, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        out[i] = live[i];
        if (!live[i].parent)
            continue;
        // With translations only, a parent at x = 10 and a bone at x = 12 give a relative x of 2.
        // A bone without a parent keeps its matrix as it is.
        out[i].tm = InverseOrIdentity(live[i].parent->tm).Multiply(live[i].tm);
    }
}

int CQuorvModelInterface::FinishBuild()
{
    CAnimSequencer* sequencer = GetSequencer();
    if (!sequencer)
        return 0;
    InvalidateMatrixCache();
    sequencer->AccessMatrixCache(1);
    // The bind pose and the body offsets below are both taken from these matrices, so they must be
    // computed first.
    sequencer->ComputeModelMatrices();
    const int32_t count = sequencer->GetBoneCount();
    m_bind_pose.reset(new (std::nothrow) t_bone[size_t(count > 0 ? count : 0)]);
    m_bind_pose_count = m_bind_pose ? count : 0;
    if (!m_bind_pose)
        return 0;
    CopyRelativePose(m_bind_pose.get(), sequencer->GetBones(), count);
    for (int i = 0; i < GetBodyCount(); ++i)
        if (!UpdateBodyOffset(i))
            return 0;
    if (!m_bodies.empty()) {
        // Chosen so that world(body 0) x m_root_offset gives m_tm back. With translations only,
        // body 0 at y = 5 and a frame at y = 2 store -3; when the body later stands at 9,
        // SyncBonesFromBodies puts the frame at 6.
        m_root_offset = InverseOrIdentity(m_bodies[0].body->worldTM).Multiply(m_tm);
    } else {
        m_root_offset.SetIdentity();
    }
    // From now on the bodies, not the animation, place the bones.
    sequencer->SetFlags(sequencer->GetFlags() | CAnimSequencer::kFlagFrozen);
    if (m_ctx->m_dynamicGrid)
        for (t_body& record : m_bodies)
            record.body->InsertIntoGrid(0.0f);
    return 1;
}

// With a scene, the scene removes and frees each actuator; without one, it is unmapped and deleted
// here. The list is emptied afterwards, as its pointers no longer refer to anything.
void CQuorvModelInterface::DestroyActuators()
{
    CScene* scene = m_ctx ? m_ctx->GetScene() : nullptr;
    for (CActuator2* actuator : m_actuators) {
        actuator->NotifyParentUnlink();
        if (scene) {
            scene->DeleteObject(actuator);  // unmapped, taken out of the scene's objects and freed
        } else {
            actuator->UnmapFromSubdivision(actuator);
            delete actuator;
        }
    }
    m_actuators.clear();
}

void CQuorvModelInterface::DestroyBodies()
{
    for (t_body& record : m_bodies) {
        if (!record.body)
            continue;
        // The name is copied because it is needed after the body is destroyed, when the shape may
        // no longer be reached through it. The shape's count is released only once the body is
        // gone.
        std::string shape_name;
        if ((m_flags & FLAG_SCRIPTED) && record.body->GetShape() && record.body->GetShape()->GetName())
            shape_name = record.body->GetShape()->GetName();
        m_ctx->DestroyPhysObj(record.body);
        if (!shape_name.empty() && m_ctx->GetEngine())
            m_ctx->GetEngine()->ReleaseCDShape(shape_name.c_str());
    }
    m_bodies.clear();
}

// Tears down from the dependents to the bodies: drive joints, actuators and joints go before the
// bodies they act on. The model pointer and m_tm are left as they were.
void CQuorvModelInterface::Clear()
{
    if (m_controller)
        DestroyDriveJoints();
    m_controller = nullptr;
    m_drive_active = 0;
    m_bind_pose.reset();
    m_bind_pose_count = 0;
    DestroyActuators();
    m_bones.clear();
    for (t_joint& record : m_joints)
        delete record.joint;
    m_joints.clear();
    DestroyBodies();
    m_actions.Clear();
    // Cleared last because DestroyBodies reads FLAG_SCRIPTED to decide whether shapes are
    // released.
    m_flags &= ~uint32_t(FLAG_SCRIPTED | FLAG_GROUNDED);
}

// Searches the whole sequencer, not just m_bones, and gives the model-space matrix without m_tm.
int CQuorvModelInterface::GetBoneTM(const char* name, Matrix44* out)
{
    CAnimSequencer* sequencer = GetSequencer();
    const t_bone* bone = sequencer && name ? sequencer->FindBone(name) : nullptr;
    if (!bone)
        return 0;
    *out = bone->tm;
    return 1;
}

int CQuorvModelInterface::GetBoneWorldTM(int bone, Matrix44* out) const
{
    if (bone < 0 || bone >= int(m_bones.size()))
        return 0;
    *out = m_tm.Multiply(m_bones[size_t(bone)]->tm);
    return 1;
}

// A bone without a parent also gives 0 and leaves out untouched.
int CQuorvModelInterface::GetParentBoneWorldTM(int bone, Matrix44* out) const
{
    if (bone < 0 || bone >= int(m_bones.size()) || !m_bones[size_t(bone)]->parent)
        return 0;
    *out = m_tm.Multiply(m_bones[size_t(bone)]->parent->tm);
    return 1;
}

int CQuorvModelInterface::GetBodyTM(int body, Matrix44* out) const
{
    // A negative index means the model frame here, whereas in a joint record -1 stands for the
    // world.
    if (body < 0) {
        *out = m_tm;
        return 1;
    }
    const CQuorvRBody* record = GetBody(body);
    if (!record)
        return 0;
    *out = record->worldTM;
    return 1;
}

// A body without a valid bone counts as success and keeps its offset; only a body matrix without
// an inverse gives 0, which makes FinishBuild fail.
int CQuorvModelInterface::UpdateBodyOffset(int body)
{
    t_body& record = m_bodies[size_t(body)];
    Matrix44 bone_world;
    if (!GetBoneWorldTM(record.bone, &bone_world))
        return 1;
    Matrix44 inverse_body;
    if (!Matrix44Inverse(record.body->worldTM, inverse_body))
        return 0;
    // Solves world(body) x offset = world(bone), the relation SyncBoneFromBody later applies with
    // the moved body.
    record.bone_offset = inverse_body.Multiply(bone_world);
    return 1;
}

int CQuorvModelInterface::SyncBoneFromBody(int body, const Matrix44& inverse_frame)
{
    const t_body& record = m_bodies[size_t(body)];
    if (record.bone < 0 || record.bone >= int(m_bones.size()) || record.bone_lock)
        return 1;
    t_bone* bone = m_bones[size_t(record.bone)];
    // Body to bone world, then into the model frame. With translations only, a body at y = 9, an
    // offset of 1 and a frame at y = 6 give the bone a model-space y of 4.
    bone->tm = inverse_frame.Multiply(record.body->worldTM.Multiply(record.bone_offset));
    bone->flags |= t_bone::kModelSpace;
    return 1;
}

int CQuorvModelInterface::SyncBonesFromBodies(int only_if_active)
{
    if (only_if_active && AreAllBodiesInactive())
        return 1;
    CAnimSequencer* sequencer = GetSequencer();
    if (m_bodies.empty() || !sequencer)
        return 1;
    t_bone* live = sequencer->GetBones();
    // The smaller count keeps the loop inside both the saved pose and the live bones.
    const int32_t count = std::min(m_bind_pose_count, sequencer->GetBoneCount());
    for (int32_t i = 0; i < count; ++i) {
        // Every bone first goes back to its parent-relative bind matrix with the model-space flag
        // cleared; SyncBoneFromBody then overrides the bones that bodies drive.
        live[i].tm = m_bind_pose[size_t(i)].tm;
        live[i].flags &= ~t_bone::kModelSpace;
    }
    // Recomputed from body 0 each time, so the ground correction below does not add up from call
    // to call.
    m_tm = m_bodies[0].body->worldTM.Multiply(m_root_offset);
    if (m_flags & FLAG_GROUNDED) {
        // 2.5 above the static ground found within 10 above and 20 below the frame.
        const Vec3 at = m_tm.GetTranslation();
        float fraction = 1.0001f;
        t_phys_ray_query query;
        query.start = Vec3(at.x, at.y + 10.0f, at.z);
        query.end = Vec3(at.x, at.y - 20.0f, at.z);
        query.flags = 0x1;
        query.out_fraction = &fraction;
        // The ray is 30 long and m[7] is the frame's y. A frame at y = 5 casts from 15 to -15; a
        // hit at fraction 0.5 is ground at 0, and the frame goes to 2.5. Without a hit the height
        // stays.
        if (m_ctx->TraceRay(query))
            m_tm.m[7] = (at.y + 10.0f) - 30.0f * fraction + 2.5f;
    }
    // Taken after the ground correction, so that the bones still land on their bodies' world
    // positions when the frame has been raised or lowered.
    const Matrix44 inverse_frame = InverseOrIdentity(m_tm);
    for (int i = 0; i < GetBodyCount(); ++i)
        SyncBoneFromBody(i, inverse_frame);
    if (CAnimObject* object = m_model->GetAnimObject())
        object->InvalidatePoseCache();
    // Bones without a body are rebuilt from their parents and their bind-pose relations.
    sequencer->ComputeModelMatrices();
    sequencer->InvalidateCaches();
    return 1;
}

int CQuorvModelInterface::SetBodyRotationFromBone(int body, const Matrix44& bone_world)
{
    CQuorvRBody* target_body = GetBody(body);
    if (!target_body)
        return 0;
    // Inverts the write-back relation: world(bone) x inverse(offset) is where the body would have
    // to be.
    const Matrix44 target = bone_world.Multiply(InverseOrIdentity(m_bodies[size_t(body)].bone_offset));
    Matrix44 placed = target_body->worldTM;
    // Only the 3 x 3 part is copied; elements 3, 7 and 11, the translation, keep the body's
    // present position.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            placed.m[4 * r + c] = target.m[4 * r + c];
    target_body->SetWorldTM(placed);
    return 1;
}

int CQuorvModelInterface::SetTransform(const Matrix44& new_frame)
{
    // One world-space step shared by all bodies, so their relative placement is kept. With
    // translations only, a frame going from y = 2 to y = 5 lifts each body by 3.
    const Matrix44 delta = new_frame.Multiply(InverseOrIdentity(m_tm));
    for (t_body& record : m_bodies) {
        CQuorvRBody* body = record.body;
        body->SetWorldTM(delta.Multiply(body->worldTM));
        body->ClearMoving();
        if (m_ctx->m_dynamicGrid)
            body->UpdateInGrid(0.0f);
        body->SyncPhysObject();
    }
    for (t_joint& record : m_joints) {
        for (int side = 0; side < 2; ++side) {
            PHYSICS::CPhBody* anchor_body = nullptr;
            Matrix44 frame;
            // A side without a body is anchored in the world and would stay behind, so its frame
            // is moved by the same step; a side with a body follows that body.
            if (record.joint->GetBody(side, &anchor_body, &frame) && !anchor_body)
                record.joint->SetBody(side, nullptr, delta.Multiply(frame));
        }
    }
    // Set only now because delta was derived from the old frame. The bones are not written here.
    m_tm = new_frame;
    return 1;
}
