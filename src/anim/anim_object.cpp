/*
 * Holds a model's parts, node tree, bone attachments and collision shapes, and places them with
 * the bone matrices of its sequencer. SetTime moves the sequencer, and methods that need the pose
 * call AccessMatrixCache before using it. The part visits do not: they count on current matrices,
 * which MakeBoneMatricesCurrent supplies for attached objects too. BuildHierarchy links nodes with
 * bones and parts, and the box methods walk that tree. The frame box stays cached until SetTime
 * moves far enough or InvalidatePoseCache is called.
 */
#include "anim/anim_object.h"

#include "anim/anim_engine.h"
#include "anim/anim_imports.h"
#include "anim/anim_skeleton.h"
#include "anim/motion_mixer.h"
#include "core/server/engine_core.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/rtti/factory_object.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/perf/perf_monitor.h"

#include <cmath>
#include <strings.h>

CObjRefFamily g_anim_object_family("anim_object");
CRTTI CAnimObject::ms_rtti("CAnimObject", sizeof(CAnimObject), &CBaseObject::ms_rtti);

CAnimObject::CAnimObject(CEngineCore* core) : m_core(core), m_handle(g_anim_object_family, kHandleSlots, this)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"max_visibility_dist", 0, CV_MEMBER_OFFSET(max_visibility_dist), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/core3d/animobject/anim_object");
    // A full table is only logged: the object is still constructed and usable, but without a
    // handle.
    if (m_handle.GetSlot() < 0)
        Error("CAnimObject: the table of animated objects is full; the object has no handle");
    // The same unit cube that GetFrameAABB falls back to when no part yields a box.
    m_load_box_min = m_frame_box_min = Vec3(-0.5f, -0.5f, -0.5f);
    m_load_box_max = m_frame_box_max = Vec3(0.5f, 0.5f, 0.5f);
}

CAnimObject::~CAnimObject()
{
    Clear();
}

void CAnimObject::ReleaseMesh(CMesh* mesh)
{
    if (mesh)
        ReleaseAndDelete(mesh);
}

namespace {
IAnimShapeService* g_shape_service = nullptr;
} // namespace

// Hands back the previous service so that a caller can restore it later.
IAnimShapeService* SetAnimShapeService(IAnimShapeService* service)
{
    IAnimShapeService* previous = g_shape_service;
    g_shape_service = service;
    return previous;
}

IAnimShapeService* GetAnimShapeService() { return g_shape_service; }

void CAnimObject::ReleaseCDShapes()
{
    // Shapes go back through the service, so it must still be set at this point; without one the
    // list is just emptied.
    if (IAnimShapeService* service = GetAnimShapeService())
        for (CBaseObject* shape : m_cd_shapes)
            service->ReleaseShape(m_core, shape);
    m_cd_shapes.clear();
}

void CAnimObject::Clear()
{
    // Attachments go first because they point at bones of the sequencer, which is destroyed last.
    // The meshes of the parts are released while the parts still exist to name them.
    m_attachments.clear();
    ReleaseCDShapes();
    for (CMesh* mesh : m_meshes)
        ReleaseMesh(mesh);
    m_meshes.clear();
    for (auto& part : m_parts)
        ReleaseMesh(part->mesh);
    m_parts.clear();
    m_root.reset();
    m_lods.clear();
    m_motion_mixer.reset();
    m_sequencer.reset();
    // Dropping all flags also ends a time freeze set by SetTimeFrozen.
    m_flags = 0;
    InvalidatePoseCache();
}

uint32_t CAnimObject::NextIdentity()
{
    // Never reused while the process runs (a 32-bit counter).
    static uint32_t s_next = 0;
    // The first identity is 1, so 0 is not handed out before the counter wraps.
    return ++s_next;
}

// Makes the mixer on first use and keeps it until Clear. A failure is not remembered, so the next
// call tries and logs again.
CMotionMixer* CAnimObject::GetMotionMixer()
{
    if (!m_motion_mixer) {
        CFactoryObject* made = m_core ? m_core->CreateObject("motion_mixer") : nullptr;
        auto* mixer = dynamic_cast<CMotionMixer*>(made);
        if (!mixer) {
            // Covers a factory that made an object of another class; with nothing made, deleting
            // null does nothing.
            delete made;
            Error("CAnimObject::GetMotionMixer: no \"motion_mixer\" factory");
            return nullptr;
        }
        m_motion_mixer.reset(mixer);
    }
    return m_motion_mixer.get();
}

void CAnimObject::GetBoneNames(std::vector<std::string>* names)
{
    if (!m_sequencer)
        return;
    // Appends to the caller's list without clearing it. A nameless bone adds "" so that the new
    // entries keep the order and number of the bones.
    for (int32_t i = 0; i < m_sequencer->GetBoneCount(); ++i)
        names->emplace_back(m_sequencer->GetBones()[i].name ? m_sequencer->GetBones()[i].name : "");
}

const char* CAnimObject::GetRootBoneName()
{
    return m_sequencer && m_sequencer->GetBoneCount() > 0 ? m_sequencer->GetBones()[0].name : nullptr;
}

int CAnimObject::WasDrawn()
{
    return m_sequencer ? m_sequencer->IsDrawn() : 0;
}

int CAnimObject::GetPoseCacheState(int32_t* out_count)
{
    if (!m_sequencer)
        return 0;
    // Without a sequencer the return above leaves *out_count untouched.
    if (out_count)
        *out_count = m_sequencer->GetEvalCount();
    return m_sequencer->IsCacheValid();
}

int CAnimObject::SetTimeFrozen(int frozen)
{
    m_flags = frozen ? (m_flags | FLAG_TIME_FROZEN) : (m_flags & ~uint32_t(FLAG_TIME_FROZEN));
    return 1;
}

void CAnimObject::GetRootMatrix(Matrix44* out)
{
    out->SetIdentity();
    if (!m_sequencer || m_sequencer->GetBoneCount() == 0)
        return;
    // A bone's tm holds its local matrix until the model-space pass has run, so the cache is
    // brought up to date before the read.
    m_sequencer->AccessMatrixCache(1);
    *out = m_sequencer->GetBones()[0].tm;
}

int32_t CAnimObject::GetMemSize()
{
    int32_t size = int32_t(sizeof(*this));
    // Sums over parts, so a mesh used by two parts is counted twice; meshes held only in m_meshes
    // are left out.
    for (auto& part : m_parts)
        size += int32_t(sizeof(t_part)) + (part->mesh ? part->mesh->GetMemorySize() : 0);
    return size;
}

CAnimObject::t_part* CAnimObject::FindPartByName(const char* name)
{
    for (auto& part : m_parts)
        if (name && strcasecmp(part->name.GetText(), name) == 0)
            return part.get();
    return nullptr;
}

// Searches the object's own parts, then its LOD objects, then its attachments, and the first match
// wins. The comparison is by pointer, so a null mesh finds the first part that has none. A LOD
// entry must carry an object, while an attachment may have none.
CAnimObject::t_part* CAnimObject::FindPartByKey(const CMesh* mesh)
{
    for (auto& part : m_parts)
        if (part->mesh == mesh)
            return part.get();
    for (t_lod& lod : m_lods)
        if (t_part* part = lod.object->FindPartByKey(mesh))
            return part;
    for (auto& attachment : m_attachments)
        if (t_part* part = attachment->object ? attachment->object->FindPartByKey(mesh) : nullptr)
            return part;
    return nullptr;
}

CAnimObject::t_node* CAnimObject::FindNodeIn(t_node* node, const t_anim_bone* bone)
{
    if (!node)
        return nullptr;
    // Compares the bone of the node's part, not node->bone, so a node without a part is passed
    // over although its children are still searched.
    if (node->part && node->part->bone == bone)
        return node;
    for (auto& child : node->children)
        if (t_node* found = FindNodeIn(child.get(), bone))
            return found;
    return nullptr;
}

CAnimObject::t_node* CAnimObject::FindNodeByBone(const t_anim_bone* bone)
{
    return FindNodeIn(m_root.get(), bone);
}

void CAnimObject::CollectMeshNames(std::vector<std::string>* names)
{
    // Parts without a mesh add nothing, so positions in the list need not match positions in
    // m_parts.
    for (auto& part : m_parts)
        if (part->mesh)
            names->emplace_back(part->mesh->GetName() ? part->mesh->GetName() : "");
}

void CAnimObject::SetPartEnabled(t_part* part, int enable, int subtree)
{
    // SetNodeEnabled calls back with subtree 0, which ends the mutual recursion. A part not linked
    // to a node changes only its own flag, even when subtree is set.
    if (subtree && part->node) {
        SetNodeEnabled(part->node, enable);
        return;
    }
    part->m_flags = enable ? (part->m_flags & ~uint32_t(PART_DISABLED)) : (part->m_flags | PART_DISABLED);
}

void CAnimObject::SetNodeEnabled(t_node* node, int enable)
{
    if (node->part)
        SetPartEnabled(node->part, enable, 0);
    for (auto& child : node->children)
        SetNodeEnabled(child.get(), enable);
}

void CAnimObject::DeformSkinnedParts()
{
    if (!m_sequencer)
        return;
    // The pose has to be current before any mesh is deformed.
    m_sequencer->AccessMatrixCache(1);
    for (auto& part : m_parts)
        if (part->mesh && part->mesh->IsDeformable())
            part->mesh->Deform(1, -1);
}

void CAnimObject::ReleaseNavigationBuffers()
{
    for (auto& part : m_parts)
        if (part->mesh && (part->m_flags & PART_NAVIGATION))
            part->mesh->ReleaseDeviceBuffers();
}

CAnimObject::t_bone_attachment* CAnimObject::AddBoneAttachment(CAnimObject* child, const Matrix44& offset,
                                                               const char* bone_name)
{
    // An unknown bone or a missing sequencer gives null, and nothing is attached.
    t_anim_bone* bone = m_sequencer ? m_sequencer->FindBone(bone_name) : nullptr;
    if (!bone)
        return nullptr;
    auto attachment = std::make_unique<t_bone_attachment>();
    attachment->object = child;
    attachment->bone = bone;
    attachment->offset = offset;
    m_attachments.push_back(std::move(attachment));
    // Each attachment is its own allocation, so this pointer survives growth of the vector and
    // ends with RemoveBoneAttachment or Clear.
    return m_attachments.back().get();
}

void CAnimObject::RemoveBoneAttachment(t_bone_attachment* attachment)
{
    for (auto it = m_attachments.begin(); it != m_attachments.end(); ++it)
        if (it->get() == attachment) {
            m_attachments.erase(it);
            // Leaves at once because erase has invalidated the iterator. A pointer that is not in
            // the list changes nothing.
            return;
        }
}

// Gives bone × local, or local alone for a part without a bone. The local_is_identity flag must
// agree with local, since it skips the product; the bone's tm must already be current.
Matrix44 CAnimObject::PartMatrix(const t_part* part) const
{
    if (!part->bone)
        return part->local;
    return part->local_is_identity ? part->bone->tm : part->bone->tm.Multiply(part->local);
}

int CAnimObject::VisitNode(t_node* node, CAnimObjectPartVisitor* visitor, void* user, const Matrix44* parent)
{
    // A 0 from EnterNode skips this node and its subtree but lets the walk go on, whereas a 0 from
    // VisitPart ends the walk of the whole tree. PART_NOT_VISITED hides only the part, not the
    // children.
    if (!visitor->EnterNode(node, user))
        return 1;
    if (node->part && !(node->part->m_flags & PART_NOT_VISITED) && !visitor->VisitPart(node->part, user, parent))
        return 0;
    for (auto& child : node->children)
        if (!VisitNode(child.get(), visitor, user, parent))
            return 0;
    return 1;
}

int CAnimObject::VisitParts(CAnimObjectPartVisitor* visitor, void* user, const Matrix44* parent)
{
    // The result is not used, so a visitor that stops the walk here still receives the attached
    // objects.
    if (m_root)
        VisitNode(m_root.get(), visitor, user, parent);
    for (auto& attachment : m_attachments) {
        if (!attachment->object)
            continue;
        // Placements accumulate from the outside in: an object attached to an attached object gets
        // bone1 × offset1 × bone2 × offset2. The matrix is a local, so a visitor must not keep its
        // pointer.
        const Matrix44 bone_offset = attachment->bone->tm.Multiply(attachment->offset);
        const Matrix44 matrix = parent ? parent->Multiply(bone_offset) : bone_offset;
        attachment->object->VisitParts(visitor, user, &matrix);
    }
    return 1;
}

void CAnimObject::MakeBoneMatricesCurrent()
{
    if (m_sequencer)
        m_sequencer->AccessMatrixCache(1);
    for (auto& attachment : m_attachments)
        if (attachment->object)
            attachment->object->MakeBoneMatricesCurrent();
}

void CAnimObject::VisitParts(const t_visit& visit)
{
    // Hands each part on with its node matrix: the attachment's placement (parent) × bone.
    class CForward : public CAnimObjectPartVisitor {
    public:
        explicit CForward(const t_visit& visit) : m_visit(visit) {}
        int VisitPart(t_part* part, void*, const Matrix44* parent) override
        {
            // Parts without a mesh or a bone are left out. The part's local matrix is passed
            // separately and is not yet multiplied in.
            if (part->mesh && part->bone)
                m_visit(part->mesh, parent ? parent->Multiply(part->bone->tm) : part->bone->tm, part->local);
            return 1;
        }
        int EnterNode(t_node*, void*) override { return 1; }

    private:
        const t_visit& m_visit;
    } forward(visit);
    VisitParts(&forward, nullptr, nullptr);
}

// The return value is 1 in every case, so only *changed tells whether the sequencer took the new
// time.
int CAnimObject::SetTime(float time, int* changed)
{
    if (changed)
        *changed = 0;
    if ((m_flags & FLAG_TIME_FROZEN) || !m_sequencer || !m_sequencer->SetTime(time))
        return 1;
    // The distance is measured from the last time that dropped the box, so small steps add up:
    // from 2.0, times 2.04 and 2.08 keep the cached box and 2.12 drops it.
    if (std::fabs(time - m_pose_time) > 0.1f) {
        InvalidatePoseCache();
        // Must follow InvalidatePoseCache, which resets m_pose_time.
        m_pose_time = time;
    }
    if (changed)
        *changed = 1;
    return 1;
}

void CAnimObject::InvalidatePoseCache()
{
    m_frame_box_valid = 0;
    // Far from ordinary times, so the next time change that the sequencer accepts passes the 0.1
    // test in SetTime.
    m_pose_time = -1e9f;
}

// Builds the subtree below bone_name depth first and needs a sequencer. A bone without a part
// still gets a node, which keeps its children reachable. A failure in any descendant ends the
// whole build with 0.
int CAnimObject::BuildHierarchy(t_node* node, const char* bone_name)
{
    if (!bone_name)
        return 0;
    node->bone = m_sequencer->FindBone(bone_name);
    node->part = FindPartByName(bone_name);
    if (node->part)
        node->part->node = node;
    std::vector<std::string> children;
    if (!m_sequencer->GetChildNodeNames(bone_name, children))
        return 0;
    for (const std::string& child_name : children) {
        auto child = std::make_unique<t_node>();
        if (!BuildHierarchy(child.get(), child_name.c_str()))
            return 0;
        node->children.push_back(std::move(child));
    }
    return 1;
}

int CAnimObject::GetPartBox(t_node* node, Vec3* min, Vec3* max)
{
    t_part* part = node->part;
    if (!part || !part->mesh)
        return 0;
    // PartMatrix reads the bone's tm below, so the pose must be current first.
    if (m_sequencer)
        m_sequencer->AccessMatrixCache(1);
    // The box of a deformable mesh is used as it stands, without the part matrix; a rigid mesh has
    // its box transformed.
    if (part->mesh->IsDeformable()) {
        part->mesh->GetBBox(min, max);
        return 1;
    }
    Vec3 local_min, local_max;
    part->mesh->GetBBox(&local_min, &local_max);
    TransformAabb(local_min, local_max, *min, *max, PartMatrix(part));
    return 1;
}

// Bit 0 of m_flags records whether the node's stored box is valid. On 0 the caller's min and max
// are not written.
int CAnimObject::GetNodeBox(t_node* node, Vec3* min, Vec3* max)
{
    if (node->children.empty()) {
        if (!GetPartBox(node, &node->box_min, &node->box_max)) {
            node->m_flags &= ~1u;
            return 0;
        }
        node->m_flags |= 1u;
        *min = node->box_min, *max = node->box_max;
        return 1;
    }
    // The inverted box is neutral for the union: with child x ranges 0..2 and -1..1 the result is
    // -1..2. If the node has no box of its own, these values simply lose to the first child's.
    Vec3 box_min(1e9f, 1e9f, 1e9f), box_max(-1e9f, -1e9f, -1e9f);
    int result = GetPartBox(node, &box_min, &box_max);
    for (auto& child : node->children) {
        Vec3 child_min(1e9f, 1e9f, 1e9f), child_max(-1e9f, -1e9f, -1e9f);
        if (!GetNodeBox(child.get(), &child_min, &child_max))
            continue;
        box_min = Vec3(std::fmin(box_min.x, child_min.x), std::fmin(box_min.y, child_min.y),
                       std::fmin(box_min.z, child_min.z));
        box_max = Vec3(std::fmax(box_max.x, child_max.x), std::fmax(box_max.y, child_max.y),
                       std::fmax(box_max.z, child_max.z));
        result = 1;
    }
    node->box_min = box_min, node->box_max = box_max;
    if (!result) {
        node->m_flags &= ~1u;
        return 0;
    }
    node->m_flags |= 1u;
    *min = box_min, *max = box_max;
    return 1;
}

int CAnimObject::GetFrameAABB(Vec3* min, Vec3* max)
{
    static CPerfMonitor s_cached("g_AnimObjectGetFrameAABB - cached", "AI");
    static CPerfMonitor s_computed("g_AnimObjectGetFrameAABB - noncached", "AI");
    // The output is filled either way; the return tells a cached box (0) from one computed now
    // (1).
    if (m_frame_box_valid) {
        CPerfSample sample(s_cached);
        *min = m_frame_box_min, *max = m_frame_box_max;
        return 0;
    }
    CPerfSample sample(s_computed);
    if (m_sequencer)
        m_sequencer->AccessMatrixCache(1);
    if (!m_root || !GetNodeBox(m_root.get(), &m_frame_box_min, &m_frame_box_max)) {
        // Without a tree or any mesh box the unit cube is cached like a real result, so the walk
        // is not repeated on each call.
        m_frame_box_min = Vec3(-0.5f, -0.5f, -0.5f);
        m_frame_box_max = Vec3(0.5f, 0.5f, 0.5f);
    }
    m_frame_box_valid = 1;
    *min = m_frame_box_min, *max = m_frame_box_max;
    return 1;
}

CBaseObject* CAnimObject::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    *consumed = 0;
    const char* word = nullptr;
    // Takes only the first word and reports 1 consumed, leaving the rest of the path to the
    // caller. Without a sequencer the answer is null with 0 consumed; other words go to the base
    // class.
    if (path.GetSize() >= 1 && path.GetString(0, &word) && word && strcasecmp(word, "skeleton") == 0) {
        if (!m_sequencer)
            return nullptr;
        *consumed = 1;
        return m_sequencer->GetSkeleton();
    }
    return CBaseObject::GetSubObject(path, consumed);
}
