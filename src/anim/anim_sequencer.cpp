/*
 * Turns the sequences playing on one object into bone, model and skinning matrices, on demand.
 * LoadSequence resolves a sequence's nodes to bones once, Play puts a pooled entry on the play
 * list, and SetTime moves the clock. The next AccessMatrixCache then resets the bones to bind
 * pose, applies the entries in play order, builds local matrices with the bone controllers and, if
 * asked, walks the hierarchy into model space. ComputeSkinMatrices works on that result, so it has
 * to come after it. Three validity flags, cleared together by Invalidate, decide what is
 * recomputed. Bone records, bone maps and play entries refer to each other by raw pointer, which
 * fixes the order of teardown.
 */
#include "anim/anim_sequencer.h"

#include "anim/anim_engine.h"
#include "anim/anim_play_pool.h"
#include "anim/anim_sequence.h"
#include "anim/anim_skeleton.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/perf/perf_monitor.h"
#include "render/debugdraw.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

CRTTI CAnimSequencer::ms_rtti("CAnimSequencer", sizeof(CAnimSequencer), &CBaseObject::ms_rtti);

namespace {

// One total for all sequencers, only ever raised, by CountRebuild; a plain integer with no
// locking.
int64_t g_rebuild_count = 0;

// The affine inverse of m → 1; 0 with the identity when m is singular.
int AffineInverse(const Matrix44& m, Matrix44& out)
{
    if (Matrix33Inverse(m, out)) {
        // Elements 12 to 15 are row 3, while the translation sits at 3, 7 and 11. Setting the row
        // here gives an affine result whatever the 3x3 helper leaves in it.
        out.m[12] = out.m[13] = out.m[14] = 0.0f;
        out.m[15] = 1.0f;
        return 1;
    }
    out.SetIdentity();
    return 0;
}

// a * b with row 3 set to 0 0 0 1.
Matrix44 AffineProduct(const Matrix44& a, const Matrix44& b)
{
    Matrix44 out;
    Matrix44Multiply(a, b, out);
    // ModelMatricesFrom feeds each product into the next one down the hierarchy, so a fixed last
    // row keeps stray values from travelling along the bone chain.
    out.m[12] = out.m[13] = out.m[14] = 0.0f;
    out.m[15] = 1.0f;
    return out;
}

} // namespace

// Orders the map of loaded sequences. "Walk" and "walk" are neither less than the other, so they
// are one key and share one record.
bool CAnimSequencer::t_less_no_case::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

CAnimSequencer::CAnimSequencer(CAnimEngine* engine) : m_engine(engine)
{
    m_root_tm.SetIdentity();
    anim_play_pool::AddUser();
}

CAnimSequencer::~CAnimSequencer()
{
    // The play entries must be back in the pool before this user leaves it, since the last user to
    // leave frees the pool.
    Clear();
    anim_play_pool::RemoveUser();
}

int64_t CAnimSequencer::GetRebuildCount() { return g_rebuild_count; }

// Goes from dependents to what they depend on: play entries point into the loaded records, the
// records' bone maps point at bones, and bones point at skeleton nodes. Time, flags and root
// matrix keep their values.
void CAnimSequencer::Clear()
{
    for (t_play_entry* entry : m_playing)
        anim_play_pool::Give(entry);
    m_playing.clear();
    for (auto& entry : m_loaded)
        ReleaseAndDelete(entry.second->sequence);
    m_loaded.clear();
    FreeBones();
    if (m_skeleton)
        ReleaseAndDelete(m_skeleton);
    m_skeleton = nullptr;
    Invalidate();
}

// Replaces the bone array. Bones are addressed by raw pointer in bone maps, parent links and the
// sorted list, so the array has a fixed size until FreeBones. The mesh bones are a parallel array:
// index i in both is the same bone.
void CAnimSequencer::AllocBones(int32_t count)
{
    FreeBones();
    // The memory is raw and 16-byte aligned, so each record is constructed in place below and
    // destroyed by hand in FreeBones. The minimum of 1 avoids a request for zero bytes.
    m_bones = static_cast<t_bone*>(AlignedAlloc(sizeof(t_bone) * size_t(std::max(count, 1)), 16));
    for (int32_t i = 0; i < count; ++i)
        new (&m_bones[i]) t_bone();
    m_bone_count = count;
    m_mesh_bones.assign(size_t(count), t_mesh_bone());
}

void CAnimSequencer::FreeBones()
{
    for (int32_t i = 0; i < m_bone_count; ++i)
        m_bones[i].~t_bone();
    AlignedFree(m_bones);
    m_bones = nullptr;
    m_bone_count = 0;
    m_sorted_bones.clear();
    m_mesh_bones.clear();
    m_root_bone = nullptr;
    m_node_count = 0;
    m_controller_count = 0;
}

// The order matters: the reset fills in the bone names that LinkBones sorts and searches by, and
// InitBindPose needs the root and child links to compute model matrices.
void CAnimSequencer::InitBones()
{
    AllocBones(m_skeleton->GetNodeCount());
    ResetToBindPose();
    LinkBones();
    InitBindPose();
}

void CAnimSequencer::LinkBones()
{
    // The sorted list must be complete before the loop below, because FindBone does a binary
    // search in it to resolve parents, children and the root.
    m_sorted_bones.clear();
    for (int32_t i = 0; i < m_bone_count; ++i)
        m_sorted_bones.push_back(&m_bones[i]);
    std::sort(m_sorted_bones.begin(), m_sorted_bones.end(),
              [](const t_bone* a, const t_bone* b) { return strcmp(a->name, b->name) < 0; });
    for (int32_t i = 0; i < m_bone_count; ++i) {
        t_bone& bone = m_bones[i];
        bone.parent = bone.parent_name ? FindBone(bone.parent_name) : nullptr;
        bone.skel_node = m_skeleton->FindNode(bone.name);
        CV_ASSERT(bone.skel_node);
        bone.children.clear();
        for (const auto& child : bone.skel_node->m_children) {
            t_bone* child_bone = FindBone(child->m_id.GetText());
            CV_ASSERT(child_bone);
            bone.children.push_back(child_bone);
        }
        m_mesh_bones[size_t(i)].id = bone.skel_node->id_num;
    }
    m_root_bone = FindBone(m_skeleton->GetRootName());
    CV_ASSERT(m_root_bone);
    m_node_count = m_skeleton->GetNodeCount();
}

// Stores the inverse of each bone's model matrix in bind pose, which ComputeSkinMatrices later
// multiplies by the current pose. The root matrix set at this moment is part of that inverse.
void CAnimSequencer::InitBindPose()
{
    ResetToBindPose();
    ComputeModelMatrices(0);
    for (int32_t i = 0; i < m_bone_count; ++i) {
        // A singular bind pose (a zero scale) has no inverse: the bone skins unmoved.
        if (!AffineInverse(m_bones[i].tm, m_bones[i].inv_bind_tm))
            Error("CAnimSequencer: bone \"%s\" has a singular bind pose; its inverse bind matrix is the identity",
                  m_bones[i].name ? m_bones[i].name : "");
    }
}

void CAnimSequencer::ResetToBindPose()
{
    if (m_skeleton && m_bones)
        m_skeleton->FillBoneRecords(m_bones);
}

// A repeated load only raises the count, so each successful call needs its own UnloadSequence. The
// name handed out belongs to the record and is valid as long as the record is.
CAnimSequencer::t_loaded_sequence* CAnimSequencer::LoadSequence(const char* name, const char** out_name)
{
    if (!name)
        return nullptr;
    auto found = m_loaded.find(name);
    if (found != m_loaded.end()) {
        ++found->second->load_count;
        if (out_name)
            *out_name = found->second->name.GetText();
        return found->second.get();
    }
    CAnimSequence* sequence = m_engine ? m_engine->GetSequence(name) : nullptr;
    if (!sequence)
        return nullptr;
    auto record = std::make_unique<t_loaded_sequence>();
    record->sequence = sequence;
    // ApplyToBones expects one entry per node in name order, so a node without a bone still adds
    // its null; skipping it would shift the later nodes onto wrong bones.
    for (const CAnimSequence::t_node* node : sequence->GetNodesByName())
        record->bone_map.push_back(FindBone(node->name.GetText()));
    record->name = CSharedStr(name);
    record->load_count = 1;
    if (out_name)
        *out_name = record->name.GetText();
    t_loaded_sequence* result = record.get();
    m_loaded[name] = std::move(record);
    return result;
}

int CAnimSequencer::UnloadSequence(t_loaded_sequence* record)
{
    // A playing entry holds pointers to the record and its bone map, so the record must outlive
    // it. The refusal comes before the count is touched: the caller stops the play and calls
    // again.
    for (const t_play_entry* entry : m_playing)
        if (entry->loaded == record)
            return 0;
    if (--record->load_count > 0)
        return 1;
    ReleaseAndDelete(record->sequence);
    // The key is copied into a temporary string for the call, so it outlasts the record, and the
    // name in it, that erase destroys.
    m_loaded.erase(record->name.GetTextOrEmpty());
    return 1;
}

CAnimSequencer::t_loaded_sequence* CAnimSequencer::FindLoadedSequence(const char* name)
{
    auto found = m_loaded.find(name ? name : "");
    return found == m_loaded.end() ? nullptr : found->second.get();
}

CAnimSequencer::t_play_entry* CAnimSequencer::Play(t_loaded_sequence* record, float time, float time_offset,
                                                   float speed, int32_t mode, float value1, float value2,
                                                   float weight, int32_t first_frame, int32_t last_frame)
{
    // The clock moves and the caches are dropped even when the call is then refused because the
    // sequence already plays.
    m_time = time;
    Invalidate();
    for (const t_play_entry* entry : m_playing)
        if (entry->sequence == record->sequence)
            return nullptr;
    CAnimSequence* sequence = record->sequence;
    t_play_entry* entry = anim_play_pool::Take();
    entry->sequence = sequence;
    entry->bone_map = record->bone_map.data();
    entry->loaded = record;
    using W = t_play_entry;
    entry->F(W::TIME_OFFSET) = time_offset;
    entry->F(W::START_TIME) = m_time;
    entry->F(W::VALUE1) = value1;
    entry->F(W::VALUE2) = value2;
    entry->F(W::SPEED) = speed;
    entry->I(W::MODE) = mode;
    entry->F(W::WEIGHT) = weight;
    // Only two negative frames select the whole sequence. Otherwise frames become ticks: with 160
    // ticks per frame, frames 5 to 20 give 800 to 3200, and in a sequence of 31 frames a last
    // frame of 100 is cut to 31, giving 4960.
    if (first_frame < 0 && last_frame < 0) {
        entry->I(W::FIRST_TICK) = sequence->m_first_tick;
        entry->I(W::LAST_TICK) = sequence->m_last_tick;
    } else {
        entry->I(W::FIRST_TICK) = first_frame * sequence->m_ticks_per_frame;
        // Computed in 64 bits because frame count times ticks per frame can exceed 32 bits; the
        // result is clamped before it is narrowed.
        const int64_t last = std::min<int64_t>(last_frame, sequence->GetNumFrames()) * sequence->m_ticks_per_frame;
        entry->I(W::LAST_TICK) = int32_t(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX));
    }
    entry->F(W::DURATION) = float(sequence->GetNumFrames()) / float(sequence->m_fps);
    entry->F(W::SPEED_PER_FPS) = speed / float(sequence->m_fps);
    m_playing.push_back(entry);
    Invalidate();
    return entry;
}

// Erasing keeps the order of the remaining entries, which matters because ApplyPlaying treats the
// first one as the base. After a 1 the entry is the pool's again and the caller must drop its
// pointer.
int CAnimSequencer::Stop(t_play_entry* entry)
{
    auto found = std::find(m_playing.begin(), m_playing.end(), entry);
    if (found == m_playing.end())
        return 0;
    m_playing.erase(found);
    anim_play_pool::Give(entry);
    Invalidate();
    return 1;
}

int CAnimSequencer::SetPlayParams(t_play_entry* entry, float time_offset, float speed, int32_t mode, float weight)
{
    entry->F(t_play_entry::TIME_OFFSET) = time_offset;
    entry->F(t_play_entry::SPEED) = speed;
    entry->I(t_play_entry::MODE) = mode;
    entry->F(t_play_entry::WEIGHT) = weight;
    Invalidate();
    return 0;
}

int CAnimSequencer::SetPlayParam(t_play_entry* entry, t_play_word value, int index)
{
    if (index < 0 || index > 5)
        return 0;
    // Index 0 is SPEED_PER_FPS and index 5 is WEIGHT. Index 2 is MODE, which like the two tick
    // words is read as an integer, so the caller must fill the matching union member.
    entry->words[t_play_entry::SPEED_PER_FPS + index] = value;
    return 1;
}

CAnimSequencer::t_play_word CAnimSequencer::GetPlayParam(t_play_entry* entry, int index)
{
    return index < 0 || index > 5 ? t_play_word{} : entry->words[t_play_entry::SPEED_PER_FPS + index];
}

// Copies all WORD_COUNT words, so the caller's buffer must hold that many. The links to sequence,
// bone map and record are not part of it.
void CAnimSequencer::GetPlayRecord(const t_play_entry* entry, t_play_word* words) const
{
    std::memcpy(words, entry->words, sizeof(entry->words));
}

void CAnimSequencer::SetPlayRecord(t_play_entry* entry, const t_play_word* words)
{
    std::memcpy(entry->words, words, sizeof(entry->words));
}

int CAnimSequencer::IsPlayFinishedAt(t_play_entry* entry, float a, float b)
{
    // DURATION is in seconds at the sequence's own rate, and SPEED_PER_FPS is how much faster than
    // that it plays. With 30 frames at 30 per second and speed 60 this is 1 / 2, so the play
    // counts as finished once b is more than half a second past a.
    return entry->F(t_play_entry::DURATION) / entry->F(t_play_entry::SPEED_PER_FPS) + a < b;
}

int CAnimSequencer::IsPlayFinished(t_play_entry* entry)
{
    return IsPlayFinishedAt(entry, entry->F(t_play_entry::START_TIME), m_time);
}

float CAnimSequencer::GetPlayFrame(t_play_entry* entry)
{
    return entry->sequence->GetFrameAt(entry->F(t_play_entry::START_TIME), m_time + entry->F(t_play_entry::TIME_OFFSET),
                                       entry->F(t_play_entry::SPEED), entry->I(t_play_entry::MODE));
}

void CAnimSequencer::SetPlayStartTimes(float time)
{
    for (t_play_entry* entry : m_playing)
        entry->F(t_play_entry::START_TIME) = time;
}

void CAnimSequencer::CountRebuild() { ++g_rebuild_count; }

// The first entry replaces the bind pose at full weight whatever its own weight says, and later
// ones blend over it. With weights 0.3 and 0.5, the first counts as 1 and the second blends in by
// 0.5; stop the first and the second becomes the base.
void CAnimSequencer::ApplyPlaying()
{
    static CPerfMonitor s_apply("CAnimSequencer_ApplySequences", "AI");
    CPerfSample apply(s_apply);
    bool first = true;
    for (t_play_entry* entry : m_playing) {
        using W = t_play_entry;
        entry->sequence->ApplyToBones(entry->F(W::START_TIME), m_time, entry->F(W::SPEED), entry->I(W::MODE),
                                      entry->I(W::FIRST_TICK), entry->I(W::LAST_TICK),
                                      first ? 1.0f : entry->F(W::WEIGHT), entry->bone_map);
        first = false;
    }
}

void CAnimSequencer::BuildLocalMatrices()
{
    for (int32_t i = 0; i < m_bone_count; ++i) {
        t_bone& bone = m_bones[i];
        QuatToMatrix(bone.rot, bone.tm);
        bone.tm.m[3] = bone.pos.x;
        bone.tm.m[7] = bone.pos.y;
        bone.tm.m[11] = bone.pos.z;
        bone.tm.m[0] *= bone.scale.x;
        bone.tm.m[5] *= bone.scale.y;
        bone.tm.m[10] *= bone.scale.z;
        // The controller runs right after its own bone's local matrix is built. Bones later in the
        // array are not built yet, so changes it makes to their matrices are overwritten when
        // their turn comes.
        if (bone.controller)
            bone.controller->OnFrame(this, &bone, m_time);
    }
}

int CAnimSequencer::AccessMatrixCache(int flag)
{
    static CPerfMonitor s_cache("CAnimSequencer_AccessMatrixCache", "AI");
    // A frozen sequencer keeps its last matrices even when the time has moved on.
    if (m_cache_valid || (m_flags & kFlagFrozen) || !m_bones)
        return 0;
    CPerfSample sample(s_cache);
    CountRebuild();
    // ComputeSkinMatrices may have run since the last invalidation and marked its result valid;
    // the bone matrices change now, so that result is stale.
    m_skin_valid = 0;
    // Bones that no playing sequence drives would otherwise keep values from the previous
    // evaluation.
    ResetToBindPose();
    ApplyPlaying();
    BuildLocalMatrices();
    if (flag)
        ComputeModelMatrices(0);
    m_last_eval_time = m_time;
    ++m_eval_count;
    m_cache_valid = 1;
    return 1;
}

void CAnimSequencer::ComputeModelMatrices(int)
{
    if (m_root_bone)
        ModelMatricesFrom(m_root_bone, m_root_tm);
}

// A bone already flagged as model space keeps its matrix, which avoids applying the parent twice,
// but its children are still visited. The inverse is refreshed in both cases, because
// UpdateChainFromValidAncestor sets the matrix and flag without it.
void CAnimSequencer::ModelMatricesFrom(t_bone* bone, const Matrix44& parent)
{
    if (!(bone->flags & t_bone::kModelSpace)) {
        bone->tm = AffineProduct(parent, bone->tm);
        bone->flags |= t_bone::kModelSpace;
    }
    AffineInverse(bone->tm, bone->inv_tm);
    for (t_bone* child : bone->children)
        ModelMatricesFrom(child, bone->tm);
}

void CAnimSequencer::ComputeSkinMatrices()
{
    if (m_skin_valid)
        return;
    for (int32_t i = 0; i < m_bone_count; ++i) {
        // The inverse bind matrix takes a vertex from bind pose into the bone's space, and the
        // current matrix takes it back out in the new pose. A bone still in its bind pose gives
        // the identity, apart from rounding. The bone matrices must be in model space by now.
        Matrix44Multiply(m_bones[i].tm, m_bones[i].inv_bind_tm, m_bones[i].skin_tm);
        std::memcpy(m_mesh_bones[size_t(i)].matrix, m_bones[i].skin_tm.m, sizeof(m_mesh_bones[size_t(i)].matrix));
    }
    m_skin_valid = 1;
}

int CAnimSequencer::SetTime(float time)
{
    if (time == m_time)
        return 0;
    m_time = time;
    // Without plays or controllers nothing in the pose depends on time, so the cache can stay.
    // This is why the controller count has to match the attached controllers.
    if (m_playing.empty() && m_controller_count == 0)
        return 0;
    Invalidate();
    return 1;
}

void CAnimSequencer::SetRootMatrix(const Matrix44* matrix)
{
    if (matrix)
        m_root_tm = *matrix;
    else
        m_root_tm.SetIdentity();
}

// Collects the bones from this one up to the first in model space, then multiplies back down. If
// foot, knee and hip are pending below a finished root, the list is foot, knee, hip and the hip is
// computed first.
int CAnimSequencer::UpdateChainFromValidAncestor(t_bone* bone)
{
    if (bone->flags & t_bone::kModelSpace)
        return 1;
    t_bone* chain[512];
    int count = 0;
    t_bone* up = bone;
    for (; up && !(up->flags & t_bone::kModelSpace); up = up->parent) {
        // The limit is checked before any matrix is written, so a failed call leaves the chain as
        // it was. Exactly 512 pending bones still pass.
        if (count == 512)
            return 0;
        chain[count++] = up;
    }
    Matrix44 base = up ? up->tm : m_root_tm;
    for (int i = count - 1; i >= 0; --i) {
        chain[i]->tm = AffineProduct(base, chain[i]->tm);
        chain[i]->flags |= t_bone::kModelSpace;
        base = chain[i]->tm;
    }
    return 1;
}

// Binary search in the list sorted by LinkBones, with the same case-sensitive comparison; sequence
// names, by contrast, ignore case. Before linking the list is empty and the result is null.
CAnimSequencer::t_bone* CAnimSequencer::FindBone(const char* name)
{
    if (!name)
        return nullptr;
    auto found = std::lower_bound(m_sorted_bones.begin(), m_sorted_bones.end(), name,
                                  [](const t_bone* bone, const char* n) { return strcmp(bone->name, n) < 0; });
    return found != m_sorted_bones.end() && strcmp((*found)->name, name) == 0 ? *found : nullptr;
}

int32_t CAnimSequencer::FindBoneIndex(const char* name)
{
    t_bone* bone = FindBone(name);
    return bone ? int32_t(bone - m_bones) : -1;
}

CAnimSequencer::t_bone* CAnimSequencer::GetBoneById(int32_t id)
{
    for (int32_t i = 0; i < m_bone_count; ++i)
        if (m_bones[i].skel_node && m_bones[i].skel_node->id_num == id)
            return &m_bones[i];
    return nullptr;
}

// Pads each bone origin by the radius: an origin at x = 2 with radius 0.5 covers 1.5 to 2.5.
// Matrices are read as they stand, so evaluate in model space first. Without bones the box stays
// inverted, min above max.
void CAnimSequencer::GetBoundingBox(float radius, Vec3& min, Vec3& max)
{
    min = Vec3(1e9f, 1e9f, 1e9f);
    max = Vec3(-1e9f, -1e9f, -1e9f);
    for (int32_t i = 0; i < m_bone_count; ++i) {
        const Vec3 p = m_bones[i].tm.GetTranslation();
        min = Vec3(std::min(min.x, p.x - radius), std::min(min.y, p.y - radius), std::min(min.z, p.z - radius));
        max = Vec3(std::max(max.x, p.x + radius), std::max(max.y, p.y + radius), std::max(max.z, p.z + radius));
    }
}

int CAnimSequencer::AttachBoneController(CAnimBoneController* controller, t_bone* bone)
{
    if (bone->controller)
        return 0;
    bone->controller = controller;
    // SetTime reads this count to decide whether a sequencer with no plays still needs evaluating.
    ++m_controller_count;
    return 1;
}

int CAnimSequencer::DetachBoneController(t_bone* bone)
{
    if (!bone->controller)
        return 0;
    bone->controller = nullptr;
    --m_controller_count;
    CV_ASSERT(m_controller_count >= 0);
    return 1;
}

void CAnimSequencer::DebugDraw(CRendDevice* device, uint32_t colour, t_bone* bone)
{
    if (!bone) {
        // Only the outermost call with a null bone evaluates; the recursion passes real bones. A
        // caller that names a bone must have model-space matrices ready.
        AccessMatrixCache(1);
        bone = m_root_bone;
        if (!bone)
            return;
    }
    const t_anim_skel_node* node = bone->skel_node;
    if (node && node->bone_sizex > 0.0f) {
        t_gui_obb box;
        std::memcpy(box.frame.m, bone->tm.m, sizeof(box.frame.m));
        // The box keeps the bone's axes, but its centre is the node's offset carried into model
        // space, not the bone's origin.
        const Vec3 centre = bone->tm.TransformPoint(Vec3(node->bone_offsx, node->bone_offsy, node->bone_offsz));
        box.frame.m[3] = centre.x;
        box.frame.m[7] = centre.y;
        box.frame.m[11] = centre.z;
        box.half_extents[0] = node->bone_sizex * 0.5f;
        box.half_extents[1] = node->bone_sizey * 0.5f;
        box.half_extents[2] = node->bone_sizez * 0.5f;
        GuiDrawOrientedBox(device, box, colour);
    }
    for (t_bone* child : bone->children) {
        GuiDrawLine(device, bone->tm.GetTranslation(), child->tm.GetTranslation(), colour);
        DebugDraw(device, colour, child);
    }
}

// The index is the bone's position in the bone array, as FindBoneIndex returns it. The pointer
// lasts until the bones are freed, and its matrix is the one from the last ComputeSkinMatrices.
const t_mesh_bone* CAnimSequencer::GetBone(int index)
{
    return index >= 0 && index < m_bone_count ? &m_mesh_bones[size_t(index)] : nullptr;
}

void CAnimSequencer::UpdateBones()
{
    AccessMatrixCache(1);
    ComputeSkinMatrices();
}
