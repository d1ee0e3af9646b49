/*
 * Poses a skeleton from weighted meta-animation graphs and writes the result into the bones' local
 * matrices. A graph is loaded once per name into a counted record holding its per-node bindings;
 * playing a root node of it takes a pooled instance with its own clock, weight and runtime
 * contexts. Changing the time marks the cache stale, and AccessMatrixCache then rebuilds: bind
 * pose, plain animations, instances mixed by priority, bone matrices, and last the deferred
 * instances that work on the finished pose. Instances point into their graph's record, so they
 * have to be stopped before its last unload.
 */
#include "anim/meta_sequencer.h"

#include "anim/anim_engine.h"
#include "anim/anim_skeleton.h"
#include "anim/manim_blender.h"
#include "anim/manim_ctx.h"
#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

CRTTI CMetaAnimSequencer::ms_rtti("CMetaAnimSequencer", sizeof(CMetaAnimSequencer), &CAnimSequencer::ms_rtti);

// One playing graph root. Objects are recycled through the pool with old values still in them, so
// a field added here also needs a reset in PlayMetaAnimation.
struct CMetaAnimSequencer::t_instance : CMAnimUserVars {
    static constexpr uint32_t kFrozen = 0x1;
    static constexpr uint32_t kBipedRoot = 0x2;
    static constexpr uint32_t kDisabled = 0x4;

    // Lower values are mixed first, so higher ones blend over the result of those before them.
    int32_t priority = 0;
    CMetaAnimSequencer* sequencer = nullptr;
    // Borrowed from the caller and read at each mix; null selects the plain blend with one weight
    // for the whole pose.
    const float* bone_weights = nullptr;
    float weight_strength = 1.0f;
    CMAnimNode* root = nullptr;
    t_loaded_manim* loaded = nullptr;
    CMAnimEvalCtx eval;
    // By node index (ascending).
    std::vector<std::pair<int32_t, std::unique_ptr<CMAnimRuntimeContext>>> contexts;
    // The instance's own clock, scaled by speed. Together with previous_time it bounds the window
    // whose events are fired after the pose is evaluated.
    float local_time = 0.0f;
    float previous_time = 0.0f;
    // In sequencer time, unlike local_time: the m_time up to which this instance has been
    // advanced.
    float last_update = 0.0f;
    float weight = 1.0f;
    float speed = 1.0f;
    uint32_t flags = 0;
    void* user_data = nullptr;
};

namespace {

// The instances of all meta-animation sequencers: freed instances are reused; made with the first
// sequencer and freed with the last.
struct t_instance_pool {
    // Holds idle instances only. One in play belongs to its sequencer's m_instances as a raw
    // pointer until FreeInstance hands it back.
    std::vector<std::unique_ptr<CMetaAnimSequencer::t_instance>> free;
    int32_t users = 0;
};
t_instance_pool g_pool;

CMetaAnimSequencer::t_instance* TakeInstance()
{
    if (g_pool.free.empty())
        return new CMetaAnimSequencer::t_instance;
    // release() must come before pop_back(), or destroying the emptied slot would delete the
    // instance being handed out.
    CMetaAnimSequencer::t_instance* instance = g_pool.free.back().release();
    g_pool.free.pop_back();
    return instance;
}

int RegisterMetaSequencer(CEngineCore* core)
{
    CV_ASSERT(core);
    // The lambda keeps the core pointer for later creations, so the core has to outlive the
    // registered factory.
    return RegisterCoreFactory(core, "anim_sequencer", [core] { return new CMetaAnimSequencer(core); });
}

// Exists for its side effect during static initialisation; the value itself is not read.
[[maybe_unused]] const int g_meta_sequencer_registered = AddCoreLink(RegisterMetaSequencer);

// Runs while the base class is being constructed, before m_core is set, hence the core as a
// parameter. A null core gives a null engine.
CAnimEngine* SequencerEngineOf(CEngineCore* core) { return core ? static_cast<CAnimEngine*>(core->GetAnimEngine()) : nullptr; }

// Identifiers reach the server as paths: no "/", no doubled backslash, no ".." part, no leading
// backslash and no drive.
bool IsValidIdentifier(const char* id)
{
    // The null and empty tests come first so that id[0] and id[1] can be read; for a one-letter
    // name id[1] is the terminator.
    if (!id || !*id || std::strchr(id, '/') || std::strstr(id, "\\\\") || id[0] == '\\' ||
        (std::isalpha(static_cast<unsigned char>(id[0])) && id[1] == ':'))
        return false;
    // Checks whole parts between backslashes, so "a\\..\\b" is refused while "a..b" passes. A
    // trailing backslash yields one last part of length 0, which is accepted.
    for (const char* part = id; part;) {
        const char* end = std::strchr(part, '\\');
        const size_t length = end ? size_t(end - part) : std::strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = end ? end + 1 : nullptr;
    }
    return true;
}

std::string Normalised(const char* id)
{
    std::string name(id);
    // The cast to unsigned char matters: toupper is undefined for negative values other than EOF,
    // which plain char can give for non-ASCII bytes.
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

} // namespace

bool CMetaAnimSequencer::t_less_no_case::operator()(const std::string& a, const std::string& b) const
{
    // Names that differ only in case compare as equivalent, since neither sorts before the other.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

CMetaAnimSequencer::CMetaAnimSequencer(CEngineCore* core) : CAnimSequencer(SequencerEngineOf(core)), m_core(core)
{
    ++g_pool.users;
    CManimBuffer::AddUser();
    // PlayMetaAnimation refuses to go past kMaxInstances and the deferred list is capped likewise,
    // so with this space reserved neither vector reallocates while animating.
    m_instances.reserve(size_t(kMaxInstances));
    m_deferred.reserve(size_t(kMaxDeferred));
}

CMetaAnimSequencer::~CMetaAnimSequencer()
{
    // Instances go back to the pool before the user count drops; the last sequencer then empties
    // the pool with its own instances included.
    for (t_instance* instance : m_instances)
        FreeInstance(instance);
    m_instances.clear();
    if (--g_pool.users == 0)
        g_pool.free.clear();
    CManimBuffer::RemoveUser();
    // The graphs' users unload them first; what is left is forgotten, not released.
    for (auto& entry : m_manims)
        entry.second->ctx = nullptr;
}

void CMetaAnimSequencer::FreeInstance(t_instance* instance)
{
    // Contexts are made per graph node, so they are destroyed here and not kept for reuse.
    // PlayMetaAnimation appends to this list and relies on finding it empty.
    instance->contexts.clear();
    g_pool.free.emplace_back(instance);
}

// ---- CAnimSequencer ----

int CMetaAnimSequencer::Load(CIStream* stream)
{
    const int loaded = CAnimSequencer::Load(stream);
    // Looked up after the base load, when the loaded bones are in place.
    m_bip01 = CAnimSequencer::FindBone("Bip01");
    return loaded;
}

int CMetaAnimSequencer::Save(COStream* stream) { return CAnimSequencer::Save(stream) ? 1 : 0; }

CAnimSequencer* CMetaAnimSequencer::Clone()
{
    auto* clone = new CMetaAnimSequencer(m_core);
    CAnimSequencer::CopyTo(clone);
    // Resolved against the clone's own bones instead of being copied from this sequencer. Loaded
    // graphs and playing instances are not carried over by this method.
    clone->m_bip01 = clone->CAnimSequencer::FindBone("Bip01");
    return clone;
}

int CMetaAnimSequencer::SetTime(float time)
{
    if (time == m_time)
        return 0;
    // The time is stored even when nothing is there to animate and 0 is returned; the next rebuild
    // measures its step from m_last_eval_time and so still covers the gap.
    m_time = time;
    if (m_playing.empty() && m_controller_count == 0 && m_instances.empty())
        return 0;
    Invalidate();
    return 1;
}

int CMetaAnimSequencer::ResetTime(float time)
{
    // Both the local clocks and last_update move to the new time, so the next rebuild at this time
    // sees a step of 0. SetTime, in contrast, lets the difference play out.
    for (t_instance* instance : m_instances) {
        instance->local_time = instance->eval.m_time = time;
        instance->last_update = time;
    }
    m_time = m_last_eval_time = time;
    Invalidate();
    return 1;
}

// ---- graphs ----

CMetaAnimSequencer::t_loaded_manim* CMetaAnimSequencer::LoadMetaAnimation(const char* identifier)
{
    if (!IsValidIdentifier(identifier)) {
        Error("Invalid meta-animation identifier \"%s\"", identifier ? identifier : "");
        return nullptr;
    }
    // The upper-case name is the key under which the record is kept, while the server gets the
    // identifier as the caller wrote it.
    const std::string name = Normalised(identifier);
    if (t_loaded_manim* found = FindMetaAnimation(name.c_str())) {
        // Each successful load, repeated ones included, needs its own UnloadMetaAnimation.
        ++found->load_count;
        return found;
    }
    CMAnimServerIface* server = m_core ? m_core->GetMAnimServer() : nullptr;
    CMAnimCtx* ctx = server ? server->Load(identifier, 1, 1) : nullptr;
    if (!ctx) {
        Error("Cannot load \"%s\"", identifier);
        return nullptr;
    }
    if (!ctx->Link(this))
        Error("Error linking \"%s\"", identifier);
    auto record = std::make_unique<t_loaded_manim>();
    record->ctx = ctx;
    record->load_count = 1;
    record->name = name.c_str();
    // Bindings are stored in node order because SetBlenderWeights and the evaluation look them up
    // by node index; skipping a node here would shift all later ones.
    for (int i = 0; i < ctx->GetNodeCount(); ++i) {
        CMAnimNode* node = ctx->GetNode(i);
        auto binding = std::make_unique<CMAnimNodeBinding>();
        node->BuildBoneMapping(binding.get(), this);
        if (node->GetType() == MANIM_NODE_BLENDER) {
            // The weights are copied into this sequencer's binding, so SetBlenderWeights can
            // change them without writing to the graph node.
            if (const auto* blender = dynamic_cast<const CMAnimNodeBlender*>(node)) {
                for (int k = 0; k < blender->GetBlendSourceCount(); ++k)
                    binding->m_source_weights.push_back(blender->GetBlendSourceWeight(k));
            }
        }
        // The raw pointers mirror bindings. Instances keep the address of this array, so it must
        // not grow once one is playing.
        record->binding_list.push_back(binding.get());
        record->bindings.push_back(std::move(binding));
    }
    // The record lives on the heap, so this pointer stays good after ownership moves into the map.
    t_loaded_manim* result = record.get();
    m_manims[name] = std::move(record);
    return result;
}

int CMetaAnimSequencer::UnloadMetaAnimation(t_loaded_manim* loaded)
{
    // With two loads, the first unload takes the count from 2 to 1 and stops here; the second goes
    // on to release the graph.
    if (--loaded->load_count > 0)
        return 1;
    // Comparing the pointer as well as the name keeps a record that is not in the map from erasing
    // another one stored under the same name.
    auto found = m_manims.find(loaded->name.GetTextOrEmpty());
    if (found == m_manims.end() || found->second.get() != loaded) {
        Error("cannot unload \"%s\"", loaded->name.GetTextOrEmpty());
        return 1;
    }
    if (CMAnimServerIface* server = m_core ? m_core->GetMAnimServer() : nullptr)
        server->Release(loaded->ctx);
    // Destroys the record with its bindings, so loaded and the pointers that instances hold into
    // it are dead afterwards.
    m_manims.erase(found);
    return 1;
}

int CMetaAnimSequencer::AddRefMetaAnimation(t_loaded_manim* loaded)
{
    ++loaded->load_count;
    return 1;
}

CMetaAnimSequencer::t_loaded_manim* CMetaAnimSequencer::FindMetaAnimation(const char* identifier)
{
    auto found = m_manims.find(identifier ? identifier : "");
    return found == m_manims.end() ? nullptr : found->second.get();
}

CMAnimNode* CMetaAnimSequencer::FindManimNode(t_loaded_manim* loaded, const char* name)
{
    return loaded && loaded->ctx ? loaded->ctx->FindNode(name) : nullptr;
}

int CMetaAnimSequencer::SetBlenderWeightsByName(t_loaded_manim* loaded, const char* node, const float* weights)
{
    return SetBlenderWeights(loaded, FindManimNode(loaded, node), weights);
}

int CMetaAnimSequencer::SetBlenderWeights(t_loaded_manim* loaded, CMAnimNode* node, const float* weights)
{
    if (!loaded || !node || node->GetType() != MANIM_NODE_BLENDER || node->m_index < 0 ||
        node->m_index >= int(loaded->bindings.size()))
        return 0;
    // The size was fixed at load from the blender's source count, and the caller's array must hold
    // at least that many floats.
    std::vector<float>& target = loaded->bindings[size_t(node->m_index)]->m_source_weights;
    std::copy(weights, weights + target.size(), target.begin());
    Invalidate();
    return 0;
}

// ---- instances ----

CMetaAnimSequencer::t_instance_handle CMetaAnimSequencer::PlayMetaAnimation(t_loaded_manim* loaded, CMAnimNode* root,
                                                                            const t_play_params& params)
{
    if (!loaded || !root)
        return nullptr;
    if (int32_t(m_instances.size()) >= kMaxInstances) {
        Error("CMetaAnimSequencer: more than %d meta-animation instances; \"%s\" not started", kMaxInstances,
              root->m_id.GetTextOrEmpty());
        return nullptr;
    }
    t_instance* instance = TakeInstance();
    // Assigns just the base part, clearing user variables left by the instance's previous use.
    static_cast<CMAnimUserVars&>(*instance) = CMAnimUserVars();
    instance->priority = params.priority;
    instance->sequencer = this;
    instance->bone_weights = nullptr;
    instance->weight_strength = 1.0f;
    instance->root = root;
    instance->loaded = loaded;
    instance->eval = CMAnimEvalCtx();  // also zeroes the scratch floats and vectors
    instance->eval.m_event_target = params.event_target;
    instance->eval.m_sequencer = this;
    instance->eval.m_values = GetNamedValues();
    instance->eval.m_instance = instance;
    instance->eval.m_bindings = loaded->binding_list.data();
    instance->local_time = instance->previous_time = 0.0f;
    // Starts the clock at the present: played at sequencer time 10 and evaluated at 10.5 with
    // speed 1, the instance reaches local time 0.5.
    instance->last_update = m_time;
    instance->weight = 1.0f;
    instance->speed = 1.0f;
    instance->flags = root->GetType() == MANIM_NODE_BLENDER_BIPED ? t_instance::kBipedRoot : 0;
    instance->user_data = nullptr;
    {
        static CPerfMonitor s_alloc("MAnimAllocRuntimeContexts", "AI");
        CPerfSample sample(s_alloc);
        // GetRuntimeNodes has to list nodes by ascending index, because the contexts are appended
        // in that order and FindRuntimeContext searches them by bisection.
        if (const std::vector<CMAnimNode*>* nodes = root->GetRuntimeNodes())
            for (CMAnimNode* node : *nodes)
                instance->contexts.emplace_back(node->m_index,
                                                std::unique_ptr<CMAnimRuntimeContext>(node->CreateRuntimeContext()));
    }
    Invalidate();
    m_instances.push_back(instance);
    return instance;
}

int CMetaAnimSequencer::StopMetaAnimation(t_instance_handle instance)
{
    // The handle is compared, not dereferenced, so one that has already been stopped gives 0. Drop
    // handles after stopping: the pool may hand the same address to a later instance.
    auto found = std::find(m_instances.begin(), m_instances.end(), instance);
    if (found == m_instances.end())
        return 0;
    m_instances.erase(found);
    FreeInstance(instance);
    Invalidate();
    return 1;
}

// The accessors below use the handle unchecked, so it must belong to a playing instance. The
// setters do not invalidate the cache; a change shows at the next rebuild.
void CMetaAnimSequencer::SetInstanceSpeed(t_instance_handle instance, float speed) { instance->speed = speed; }
float CMetaAnimSequencer::GetInstanceSpeed(t_instance_handle instance) { return instance->speed; }
void CMetaAnimSequencer::SetInstanceWeight(t_instance_handle instance, float weight)
{
    instance->weight = std::clamp(weight, 0.0f, 1.0f);
}
void CMetaAnimSequencer::SetInstanceDisabled(t_instance_handle instance, int disabled)
{
    // A disabled instance is skipped entirely and its last_update stands still, so the first step
    // after enabling it spans the disabled time too.
    instance->flags = disabled ? instance->flags | t_instance::kDisabled : instance->flags & ~t_instance::kDisabled;
}
void CMetaAnimSequencer::SetInstanceFrozen(t_instance_handle instance, int frozen)
{
    // Freezing stops just the local clock; the instance is still evaluated and mixed at its held
    // time.
    instance->flags = frozen ? instance->flags | t_instance::kFrozen : instance->flags & ~t_instance::kFrozen;
}
void CMetaAnimSequencer::SetInstanceTime(t_instance_handle instance, float time)
{
    // last_update is left alone, so the next rebuild still adds the time elapsed since then, times
    // the speed.
    instance->eval.m_time = instance->local_time = time;
}
void CMetaAnimSequencer::SetInstanceBoneWeights(t_instance_handle instance, const float* weights, float strength)
{
    // Only the pointer is kept: the array must stay alive until it is replaced or the instance
    // stops.
    instance->bone_weights = weights;
    instance->weight_strength = strength;
}
const float* CMetaAnimSequencer::GetInstanceBoneWeights(t_instance_handle instance) { return instance->bone_weights; }
float CMetaAnimSequencer::GetInstanceBoneWeightStrength(t_instance_handle instance)
{
    return instance->weight_strength;
}
float CMetaAnimSequencer::GetInstanceWeight(t_instance_handle instance) { return instance->weight; }
float CMetaAnimSequencer::GetInstanceTime(t_instance_handle instance) { return instance->local_time; }
CMAnimNode* CMetaAnimSequencer::GetInstanceRoot(t_instance_handle instance) { return instance->root; }
void CMetaAnimSequencer::SetInstanceUserData(t_instance_handle instance, void* data) { instance->user_data = data; }
void* CMetaAnimSequencer::GetInstanceUserData(t_instance_handle instance) { return instance->user_data; }

void CMetaAnimSequencer::GetInstanceList(std::vector<t_instance_handle>& out) const
{
    // Appends to out without clearing it.
    out.insert(out.end(), m_instances.begin(), m_instances.end());
}

CMAnimRuntimeContext* CMetaAnimSequencer::FindRuntimeContext(t_instance_handle instance, int32_t node_index)
{
    auto& contexts = instance->contexts;
    // lower_bound finds the first index not below the wanted one, so equality still has to be
    // tested: with nodes 2 and 7, asking for 5 lands on 7 and gives null.
    auto found = std::lower_bound(contexts.begin(), contexts.end(), node_index,
                                  [](const auto& entry, int32_t index) { return entry.first < index; });
    return found != contexts.end() && found->first == node_index ? found->second.get() : nullptr;
}

CMAnimRuntimeContext* CMetaAnimSequencer::FindRuntimeContext(const CMAnimEvalCtx* eval, int32_t node_index)
{
    // m_instance is untyped, so the cast is made only when the context names this sequencer as its
    // owner.
    return eval->m_instance && eval->m_sequencer == this
               ? FindRuntimeContext(static_cast<t_instance*>(eval->m_instance), node_index)
               : nullptr;
}

CMAnimUserVars* CMetaAnimSequencer::GetInstanceVars(t_instance_handle instance) { return instance; }

int CMetaAnimSequencer::EvaluateInstancePose(t_instance_handle instance, CManimBuffer::t_frame* out)
{
    // Evaluates on a copy, so changes the nodes make to the context's own values do not reach the
    // playing instance. On success the frame is left allocated for the caller to pop.
    CMAnimEvalCtx copy = instance->eval;
    CManimBuffer* buffer = CManimBuffer::GetShared();
    if (!buffer || !buffer->AllocFrame(out, m_bone_count))
        return 0;
    instance->root->Main(&copy, out);
    return 1;
}

void CMetaAnimSequencer::SetExtraMotion(const Vec3& velocity, float param, float rate)
{
    m_extra_velocity = velocity;
    m_extra_param = param;
    m_extra_rate = rate;
}

// ---- the link target ----

const char* CMetaAnimSequencer::GetRootBoneName()
{
    const char* name = m_skeleton ? m_skeleton->GetRootName() : nullptr;
    return name ? name : "";
}

const char* CMetaAnimSequencer::FindBoneNameByPrefix(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length == 0)
        return nullptr;
    // Case-sensitive, and the first match in bone order wins: "Bip" finds "Bip01" if that comes
    // first.
    for (int32_t i = 0; i < m_bone_count; ++i)
        if (m_bones[i].name && std::strncmp(m_bones[i].name, text, length) == 0)
            return m_bones[i].name;
    return nullptr;
}

int CMetaAnimSequencer::GetBindKey(int bone, Vec3* position, Quat* rotation)
{
    if (bone < 0 || bone >= m_bone_count || !m_bones[bone].skel_node)
        return 0;
    *position = m_bones[bone].skel_node->m_pos;
    *rotation = m_bones[bone].skel_node->m_rot;
    return 1;
}

int CMetaAnimSequencer::GetBoneParentIndex(int bone)
{
    if (bone < 0 || bone >= m_bone_count || !m_bones[bone].parent)
        return -1;
    // Bones sit in one array, so the pointer difference is the index: a parent at m_bones + 3
    // gives 3. Bones without a parent and indices out of range give -1.
    return int(m_bones[bone].parent - m_bones);
}

// ---- evaluation ----

void CMetaAnimSequencer::Advance(t_instance& instance, float dt)
{
    // Example: at local time 1.0 with speed 2 and dt 0.1 the window becomes 1.0 to 1.2. When
    // frozen, both ends are equal.
    instance.previous_time = instance.local_time;
    if (!(instance.flags & t_instance::kFrozen))
        instance.local_time += instance.speed * dt;
    instance.eval.m_instance = &instance;
    instance.eval.m_time = instance.local_time;
    instance.eval.m_time_step = dt;
    instance.eval.m_values = GetNamedValues();
}

int CMetaAnimSequencer::MixInstance(t_instance& instance, float weight, CManimBuffer::t_frame& out, bool& disable_ik)
{
    CManimBuffer::t_frame frame;
    if (!out.PushFrame(&frame, 0))
        return 0;
    // Main has to run before the blend, which reads this frame, and before the motion velocities
    // are added up below.
    instance.root->Main(&instance.eval, &frame);
    // The root's OnTime records and commands of the window the instance just played.
    instance.root->FireOnTime(instance.local_time, instance.previous_time, instance.eval.m_event_target);
    instance.root->FireCommands(instance.previous_time, instance.local_time, instance.eval.m_event_target);
    if (instance.root->m_node_flags & CMAnimNode::kDisableWorldIK)
        disable_ik = true;
    const CMAnimNodeBinding* binding = instance.eval.GetBinding(*instance.root);
    const int32_t count = binding ? int32_t(binding->m_bone_map.size()) : 0;
    const int16_t* bone_map = binding ? binding->m_bone_map.data() : nullptr;
    // The two blends take opposite weights: for an instance weight of 0.25 the per-bone version is
    // given 0.75, the plain one 0.25.
    if (instance.bone_weights)
        BlendPosesWeighted(out, frame, instance.bone_weights, instance.weight_strength, out, count, bone_map,
                           1.0f - weight);
    else
        BlendPoses(out, out, frame, count, bone_map, weight);
    // The scratch frame was pushed on top of out, so it is popped here, once blended, before the
    // caller pops out.
    frame.buffer->PopFrame(frame);
    const Vec3& v = instance.eval.m_motion_velocity;
    const Vec3& a = instance.eval.m_motion_angular_velocity;
    const float motion[6] = {v.x, v.y, v.z, a.x, a.y, a.z};
    // Linear velocity fills slots 0 to 2 and angular 3 to 5, summed over the mixed instances by
    // weight.
    for (int i = 0; i < 6; ++i)
        m_root_motion[i] += motion[i] * weight;
    return 1;
}

int CMetaAnimSequencer::AccessMatrixCache(int flag)
{
    static CPerfMonitor s_cache("CMetaAnimSequencer_AccessMatrixCache", "AI");
    // Returns 0 without touching the bones when the cache is current, the sequencer is frozen,
    // there are no bones or animations are switched off.
    if (m_cache_valid || (m_flags & kFlagFrozen) || !m_bones ||
        (m_core && m_core->GetScriptVar(CSV_DISABLE_ANIMATIONS).IsNonZero()))
        return 0;
    CPerfSample sample(s_cache);
    const double started = GetTimeMs();
    CountRebuild();
    m_skin_valid = 0;
    ResetToBindPose();
    std::fill(std::begin(m_root_motion), std::end(m_root_motion), 0.0f);
    const float dt = m_time - m_last_eval_time;
    ApplyPlaying();
    // With no plain animation beneath it, the first mixed instance has nothing to blend with and
    // is taken at full weight.
    bool first = m_playing.empty();
    CManimBuffer* buffer = CManimBuffer::GetShared();
    if (!m_instances.empty() || m_controller_count) {
        // The frame must fit the largest graph as well as the skeleton, since a graph may have
        // more channels than there are bones.
        int32_t n = m_bone_count;
        for (const t_instance* instance : m_instances)
            n = std::max(n, instance->loaded->ctx ? instance->loaded->ctx->GetMaxChannelCount() : 0);
        CManimBuffer::t_frame out;
        if (buffer && buffer->AllocFrame(&out, n)) {
            // A stable exchange sort in place (std::stable_sort would allocate every evaluation).
            for (size_t i = 1; i < m_instances.size(); ++i)
                for (size_t k = i; k > 0 && m_instances[k - 1]->priority > m_instances[k]->priority; --k)
                    std::swap(m_instances[k - 1], m_instances[k]);
            m_deferred.clear();
            bool disable_ik = false;
            for (t_instance* instance : m_instances) {
                if (instance->flags & t_instance::kDisabled)
                    continue;
                const float dt_i = m_time - instance->last_update;
                const int type = instance->root->GetType();
                // These roots act on finished bone matrices, so they wait until the loop below has
                // written them and do not use up the first full-weight place.
                if ((type == MANIM_NODE_CONTROLLER && instance->root->IsWorldSpace()) || type == 7) {
                    if (int32_t(m_deferred.size()) < kMaxDeferred) {
                        m_deferred.push_back(instance);
                    } else if (!m_deferred_warned) {
                        m_deferred_warned = 1;
                        Error("WARNING: CMetaAnimSequencer: more than %d post-pose instances; the rest are not run",
                                kMaxDeferred);
                    }
                    continue;
                }
                const float weight = first ? 1.0f : instance->weight;
                first = false;
                Advance(*instance, dt_i);
                instance->eval.m_motion_velocity = Vec3();
                instance->eval.m_motion_angular_velocity = Vec3();
                // An instance with negligible weight skips the mix but has already been advanced,
                // so it stays in time for when its weight rises.
                if (weight < 0.0001f || MixInstance(*instance, weight, out, disable_ik))
                    instance->last_update = m_time;
            }
            if (m_instances.empty()) {
                BuildLocalMatrices();
            } else {
                // Bones without a valid pose keep the matrix they already have, and their
                // controllers are not called.
                for (int32_t i = 0; i < m_bone_count; ++i) {
                    const CMAnimBonePose& pose = out.poses[i];
                    t_bone& bone = m_bones[i];
                    if (!(pose.flags & CMAnimBonePose::kValid))
                        continue;
                    if (!(bone.flags & t_bone::kModelSpace)) {
                        QuatToMatrix(pose.rotation, bone.tm);
                        // Row-major 3x4 layout: translation sits in the fourth column, and each
                        // scale factor multiplies one column of the rotation. Model-space bones
                        // skip this but still run their controller.
                        bone.tm.m[3] = pose.position.x;
                        bone.tm.m[7] = pose.position.y;
                        bone.tm.m[11] = pose.position.z;
                        const float scale[3] = {pose.scale.x, pose.scale.y, pose.scale.z};
                        for (int r = 0; r < 3; ++r)
                            for (int c = 0; c < 3; ++c)
                                bone.tm.m[4 * r + c] *= scale[c];
                    }
                    if (bone.controller)
                        bone.controller->OnFrame(this, &bone, m_time);
                }
            }
            const float target = disable_ik ? 0.0f : 1.0f;
            // Fades the deferred instances over about 0.15 time units instead of switching them: a
            // dt of 0.05 moves the weight by about a third. The small constant barely alters the
            // rate.
            const float step = dt / (0.15f + 0.00001f);
            m_post_weight = m_post_weight < target ? std::min(target, m_post_weight + step)
                                                   : std::max(target, m_post_weight - step);
            if (m_post_weight > 0.0001f) {
                for (t_instance* instance : m_deferred) {
                    const float dt_i = m_time - instance->last_update;
                    if (dt_i < 0.0f)
                        continue;
                    Advance(*instance, dt_i);
                    const float w = instance->weight * m_post_weight;
                    if (w >= 0.0001f)
                        instance->root->PostPose(&instance->eval, w);
                    instance->last_update = m_time;
                }
            }
            buffer->PopFrame(out);
        }
    }
    // The parameter scales the extra velocity and is stepped after use: 1.0 with rate -2 and dt
    // 0.1 adds the full velocity now and 0.8 of it next time. The clamp stops a falling value from
    // reversing the motion.
    m_extra_param = std::max(m_extra_param, 0.0f);
    m_root_motion[0] += m_extra_velocity.x * m_extra_param;
    m_root_motion[1] += m_extra_velocity.y * m_extra_param;
    m_root_motion[2] += m_extra_velocity.z * m_extra_param;
    m_extra_param += m_extra_rate * dt;
    if (flag)
        ComputeModelMatrices(0);
    ++m_eval_count;
    m_last_eval_time = m_time;
    m_cache_valid = 1;
    // Elapsed milliseconds times 1e6, so the stored figure is in nanoseconds: 0.5 ms gives 500000.
    m_eval_cycles = int64_t((GetTimeMs() - started) * 1e6);
    return 1;
}
