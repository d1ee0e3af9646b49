/*
 * Plays one graph node as an instance of a sequencer and forwards the adaptor's operations to it.
 * Start stores the instance handle in m_context and Stop clears it; in between, calls go through
 * the sequencer with that handle or to the graph's node bindings. Without a handle, operations on
 * the instance answer a neutral value, while those that need only the node, such as duration,
 * period and OnTime records, still work. External weights live in the bindings of the loaded
 * graph, so adaptors given the same graph record write the same weights. Storage comes from a pool
 * that exists only while blocks are out.
 */
#include "anim/anim_adaptor.h"

#include "anim/manim_ctx.h"
#include "anim/manim_selector.h"
#include "foundation/common/node_pool.h"
#include "foundation/object/base_object.h"

#include <algorithm>
#include <new>

// Must stay above s_null_adaptor: objects of one source file are constructed in the order of their
// definitions, and that adaptor's constructor takes its slot from this family.
CObjRefFamily g_anim_adaptor_family("anim_adaptor");
CRTTI CAnimAdaptor::ms_rtti("CAnimAdaptor", sizeof(CAnimAdaptor), nullptr);
CRTTI CMetaAnimAdaptor::ms_rtti("CMetaAnimAdaptor", sizeof(CMetaAnimAdaptor), &CAnimAdaptor::ms_rtti);
// Takes the first slot of the handle table.
CAnimAdaptor CAnimAdaptor::s_null_adaptor;

namespace {

// One block of the adaptor pool: room for a graph adaptor and what a game object adds to it.
struct t_adaptor_block {
    alignas(16) unsigned char bytes[160];
};
// The 32 bytes are headroom for the members of derived classes: with blocks of 160 bytes the graph
// adaptor itself may grow to 128. A derived class that needs more still works, but operator new
// then takes it from the heap.
static_assert(sizeof(CMetaAnimAdaptor) + 32 <= sizeof(t_adaptor_block), "a block holds a derived graph adaptor");

// Made by the first pooled adaptor, freed with the last one (its pages with it).
CNodePool<t_adaptor_block>* g_adaptor_pool = nullptr;

} // namespace

// Derived classes inherit this operator, so size is that of the class actually created, and it
// alone decides between pool and heap.
void* CAnimAdaptor::operator new(size_t size)
{
    if (size > sizeof(t_adaptor_block))
        return ::operator new(size);
    if (!g_adaptor_pool)
        g_adaptor_pool = new CNodePool<t_adaptor_block>;
    return g_adaptor_pool->Alloc();
}

// The virtual destructor makes the compiler pass the size of the object's real class, even when it
// is deleted through a CAnimAdaptor pointer. The size test therefore picks the same source as
// operator new did; the two conditions must stay identical.
void CAnimAdaptor::operator delete(void* block, size_t size)
{
    if (!block)
        return;
    if (size > sizeof(t_adaptor_block)) {
        ::operator delete(block);
        return;
    }
    g_adaptor_pool->Free(static_cast<t_adaptor_block*>(block));
    // Clearing the pointer lets the next allocation build a new pool and GetLivePoolBlocks answer
    // 0. The static null adaptor was not allocated here and does not keep the pool alive.
    if (g_adaptor_pool->GetLiveCount() == 0) {
        delete g_adaptor_pool;
        g_adaptor_pool = nullptr;
    }
}

int CAnimAdaptor::GetLivePoolBlocks()
{
    return g_adaptor_pool ? g_adaptor_pool->GetLiveCount() : 0;
}

CAnimAdaptor::CAnimAdaptor() : m_handle(g_anim_adaptor_family, kHandleSlots, this)
{
    // An adaptor is no CBaseObject, so a temporary one reports the Error. Construction goes on,
    // and the adaptor can be used except through a weak handle.
    if (m_handle.GetSlot() < 0)
        CBaseObject().Error("CAnimAdaptor: the adaptor handle table is full; the adaptor has no handle");
}

CAnimAdaptor::~CAnimAdaptor() = default;

// ---- CMetaAnimAdaptor ----

CMetaAnimAdaptor::CMetaAnimAdaptor(CMetaAnimSequencer::t_loaded_manim* graph, CMAnimNode* node,
                                   CMetaAnimSequencer* sequencer, CMAnimEventTarget* event_target)
    : m_node(node), m_sequencer(sequencer), m_event_target(event_target), m_graph(graph)
{
}

CMetaAnimAdaptor::~CMetaAnimAdaptor()
{
    // Inside a destructor the call reaches this class's Stop, not an override in a derived class.
    // The sequencer must still exist if an instance is running.
    Stop();
}

CMAnimNodeBinding* CMetaAnimAdaptor::Binding(int index) const
{
    // Also turns the -1 of a failed name lookup into null. The graph keeps ownership of the
    // binding.
    if (!m_graph || index < 0 || size_t(index) >= m_graph->bindings.size())
        return nullptr;
    return m_graph->bindings[size_t(index)].get();
}

float CMetaAnimAdaptor::GetDuration()
{
    // A negative m_duration means not known yet. A node that answers 2.5 is asked once; one that
    // answers -1 yields 0 here and is asked again on the next call.
    if (m_duration < 0.0f && m_node)
        m_duration = m_node->GetDuration();
    return std::max(m_duration, 0.0f);
}

int CMetaAnimAdaptor::SetPaused(int paused)
{
    if (!m_context)
        return 0;
    m_sequencer->SetInstanceFrozen(m_context, paused != 0);
    return 1;
}

void CMetaAnimAdaptor::SetWeight(float weight)
{
    if (m_context)
        m_sequencer->SetInstanceWeight(m_context, weight);
}

int CMetaAnimAdaptor::SetSpeed(float speed)
{
    if (!m_context)
        return 0;
    m_sequencer->SetInstanceSpeed(m_context, speed);
    return 1;
}

float CMetaAnimAdaptor::GetSpeed()
{
    return m_context ? m_sequencer->GetInstanceSpeed(m_context) : 1.0f;
}

float CMetaAnimAdaptor::GetTime()
{
    return m_context ? m_sequencer->GetInstanceTime(m_context) : 0.0f;
}

const char* CMetaAnimAdaptor::GetName()
{
    return m_node ? m_node->m_id.GetTextOrEmpty() : "";
}

int CMetaAnimAdaptor::SetBlenderWeightByIndex(int index, float weight)
{
    // The bindings belong to the graph and would be reachable while idle; testing m_context first
    // makes the call refuse until an instance runs.
    CMAnimNodeBinding* binding = m_context ? Binding(index) : nullptr;
    if (!binding)
        return 0;
    binding->m_weight = weight;
    return 1;
}

int CMetaAnimAdaptor::LookUp(const char* name)
{
    // Reads the root through the instance handle, so callers test m_context first.
    CMAnimNode* root = m_sequencer->GetInstanceRoot(m_context);
    return root && root->m_ctx && name ? root->m_ctx->FindNodeIndex(name) : -1;
}

int CMetaAnimAdaptor::SetBlenderWeight(const char* name, float weight)
{
    if (!m_context)
        return 0;
    const int index = LookUp(name);
    // A name the graph knows can still have an index without a binding; both cases are logged and
    // refused alike.
    if (index < 0 || !Binding(index)) {
        m_node->Log("SetBlenderWeight(): invalid node \"%s\"", name ? name : "");
        return 0;
    }
    Binding(index)->m_weight = weight;
    return 1;
}

int CMetaAnimAdaptor::SetOwnWeight(float weight)
{
    return SetBlenderWeightByIndex(m_node->m_index, weight);
}

int CMetaAnimAdaptor::GetBlenderWeightByIndex(int index, float* out)
{
    CMAnimNodeBinding* binding = m_context ? Binding(index) : nullptr;
    if (!binding)
        return 0;
    *out = binding->m_weight;
    return 1;
}

int CMetaAnimAdaptor::GetBlenderWeight(const char* name, float* out)
{
    if (!m_context)
        return 0;
    const int index = LookUp(name);
    if (index < 0 || !Binding(index)) {
        m_node->Log("GetBlenderWeight(): invalid node \"%s\"", name ? name : "");
        return 0;
    }
    *out = Binding(index)->m_weight;
    return 1;
}

namespace {

// The external weight of the node's sources, and of their sources while levels remain.
void SetSourcesWeight(const CMetaAnimSequencer::t_loaded_manim& graph, const CMAnimNode* node, float weight,
                      int levels)
{
    // The starting node's own weight is left alone. With levels 0 only its direct sources are set,
    // with 1 their sources too. A source without a binding is skipped, but its own sources are
    // still visited.
    for (int i = 0; i < node->GetSourceCount(); ++i) {
        const CMAnimNode* source = node->GetSource(i);
        if (!source)
            continue;
        if (source->m_index >= 0 && size_t(source->m_index) < graph.bindings.size())
            graph.bindings[size_t(source->m_index)]->m_weight = weight;
        if (levels > 0)
            SetSourcesWeight(graph, source, weight, levels - 1);
    }
}

} // namespace

int CMetaAnimAdaptor::SetSourceWeights(int, float weight, int depth)
{
    if (!m_context || !m_graph)
        return 0;
    SetSourcesWeight(*m_graph, m_sequencer->GetInstanceRoot(m_context), weight, std::max(depth, 0));
    return 0;
}

int CMetaAnimAdaptor::FindNodeIndex(const char* name)
{
    return m_context ? LookUp(name) : -1;
}

float CMetaAnimAdaptor::GetPeriod()
{
    return m_node ? m_node->GetPeriod() : -1.0f;
}

int CMetaAnimAdaptor::GetOnTimeCount()
{
    return m_node ? int(m_node->GetOnTime().size()) : 0;
}

void CMetaAnimAdaptor::SetUserFloat(int index, float value)
{
    if (m_context && index >= 0 && index < CMAnimUserVars::kUserFloats)
        m_sequencer->GetInstanceVars(m_context)->m_user_floats[index] = value;
}

void CMetaAnimAdaptor::SetUserVector(int index, const Vec3& value)
{
    if (m_context && index >= 0 && index < CMAnimUserVars::kUserVectors)
        m_sequencer->GetInstanceVars(m_context)->m_user_vectors[index] = value;
}

CMAnimRuntimeContext* CMetaAnimAdaptor::GetNodeRuntime(int node_index)
{
    return m_context ? m_sequencer->FindRuntimeContext(m_context, node_index) : nullptr;
}

CMAnimRuntimeContext* CMetaAnimAdaptor::GetRootRuntime()
{
    return m_node ? GetNodeRuntime(m_node->m_index) : nullptr;
}

int CMetaAnimAdaptor::FireCommands(float from, float to)
{
    if (!m_context)
        return 0;
    return m_sequencer->GetInstanceRoot(m_context)->FireCommands(from, to, m_event_target);
}

int CMetaAnimAdaptor::Start(float time, int priority)
{
    // Refusing while an instance runs keeps its handle from being overwritten, after which Stop
    // could no longer reach it.
    if (m_context || !m_sequencer || !m_graph || !m_node)
        return 0;
    CMetaAnimSequencer::t_play_params params;
    params.event_target = m_event_target;
    params.unused = time;
    params.priority = priority;
    // A null answer leaves the adaptor idle, so Start may be tried again.
    m_context = m_sequencer->PlayMetaAnimation(m_graph, m_node, params);
    return m_context ? 1 : 0;
}

int CMetaAnimAdaptor::Stop()
{
    if (!m_context)
        return 0;
    m_sequencer->StopMetaAnimation(m_context);
    // Makes a second Stop, such as the destructor's after an explicit one, do nothing.
    m_context = nullptr;
    return 1;
}

int CMetaAnimAdaptor::SetBoneWeights(const float* weights)
{
    if (!m_context)
        return 0;
    // The sequencer takes weights and strength in one call, so the current strength is read back
    // and passed along unchanged; SetBoneWeightStrength does the reverse.
    m_sequencer->SetInstanceBoneWeights(m_context, weights, m_sequencer->GetInstanceBoneWeightStrength(m_context));
    return 1;
}

const float* CMetaAnimAdaptor::GetBoneWeights()
{
    return m_context ? m_sequencer->GetInstanceBoneWeights(m_context) : nullptr;
}

int CMetaAnimAdaptor::SetBoneWeightStrength(float strength)
{
    if (!m_context)
        return 0;
    m_sequencer->SetInstanceBoneWeights(m_context, m_sequencer->GetInstanceBoneWeights(m_context), strength);
    return 1;
}

float CMetaAnimAdaptor::GetBoneWeightStrength()
{
    return m_context ? m_sequencer->GetInstanceBoneWeightStrength(m_context) : 0.0f;
}

int CMetaAnimAdaptor::FireOnTime(float to, float from)
{
    if (!m_node)
        return 0;
    // The end of the window comes first, unlike in FireCommands. For example, to 0.5 and from -0.1
    // give the window 0 to 0.5.
    return m_node->FireOnTime(std::max(to, 0.0f), std::max(from, 0.0f), m_event_target);
}

float CMetaAnimAdaptor::GetOwnWeight()
{
    CMAnimNodeBinding* binding = m_context && m_node ? Binding(m_node->m_index) : nullptr;
    return binding ? binding->m_weight : 0.0f;
}

float CMetaAnimAdaptor::GetBipedBlendValue()
{
    // The biped blender answers its walking speed at the external weight; no other node kind has one.
    CMAnimNodeBinding* binding = m_context && m_node ? Binding(m_node->m_index) : nullptr;
    // The type test must come before the cast below, which is valid only for a biped blender node;
    // an override of IsBipedBlender has to keep to that.
    if (!binding || !IsBipedBlender())
        return 0.0f;
    return static_cast<const CMAnimNodeBlenderBiped*>(m_node)->GetVelocityAt(binding->m_weight);
}

int CMetaAnimAdaptor::IsBipedBlender()
{
    return m_node && m_node->GetType() == MANIM_NODE_BLENDER_BIPED ? 1 : 0;
}
