/*
 * Drives a biped through a real sequencer one frame at a time. The constructor loads the skeleton
 * and graph, starts the idle and biped instances and connects them; Frame then moves the owner and
 * has the bones built, which Model and Local read. Frame and Ctx dereference the biped context, so
 * IsReady must be checked first.
 */
#include "support/anim/soldier_owner.h"

#include "core/stats/engine_stats.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"

#include <cmath>

// Each failed step returns early with m_ctx still null, which is what IsReady tests; the
// destructor copes with whatever was made by then.
CSoldierOwner::CSoldierOwner(CEngineCore* core, const std::string& skeleton, const char* graph, const char* idle)
    : m_sequencer(std::make_unique<CMetaAnimSequencer>(core))
{
    CSourceMem source;
    source.SetData(skeleton.data(), skeleton.size());
    CIStream stream;
    stream.OpenSource("soldier.mdl", &source, nullptr, false);
    if (!m_sequencer->Load(&stream))
        return;
    m_loaded = m_sequencer->LoadMetaAnimation(graph);
    if (!m_loaded)
        return;
    m_node = dynamic_cast<CMAnimNodeBiped*>(m_sequencer->FindManimNode(m_loaded, "biped"));
    CMAnimNode* idle_node = m_sequencer->FindManimNode(m_loaded, idle);
    if (!m_node || !idle_node)
        return;
    m_idle = m_sequencer->PlayMetaAnimation(m_loaded, idle_node, {});
    m_biped = m_sequencer->PlayMetaAnimation(m_loaded, m_node, {});
    if (!m_idle || !m_biped)
        return;
    m_sequencer->SetInstanceDisabled(m_idle, 1);
    auto* ctx = dynamic_cast<CMAnimBipedCtx*>(m_sequencer->FindRuntimeContext(m_biped, m_node->m_index));
    if (!ctx)
        return;
    ctx->SetEnabled(1);
    ctx->m_idle_instance = m_idle;
    m_ctx = ctx;
}

CSoldierOwner::~CSoldierOwner()
{
    // The biped stops before the idle instance its context refers to, and both stop before their
    // graph is unloaded.
    for (auto* instance : {m_biped, m_idle})
        if (instance)
            m_sequencer->StopMetaAnimation(instance);
    if (m_loaded)
        m_sequencer->UnloadMetaAnimation(m_loaded);
}

int CSoldierOwner::Frame(float dt)
{
    m_time += dt;
    m_heading += m_turn_rate * dt;
    const float c = std::cos(m_heading), s = std::sin(m_heading);
    // The direction of travel in model space, then turned by the heading into the world.
    const float step = m_ctx->m_speed * dt;
    // With speed 2, dt 0.5 and direction 0 the step is 1 and (mx, mz) is (-1, 0). Heading 0 moves
    // the position by -1 in x; heading pi/2 (c = 0, s = 1) moves it by +1 in z.
    const float mx = -std::cos(m_ctx->m_move_dir) * step, mz = std::sin(m_ctx->m_move_dir) * step;
    m_position = Vec3(m_position.x + c * mx + s * mz, m_position.y, m_position.z - s * mx + c * mz);
    Matrix44& world = m_ctx->m_world_tm;
    world.SetIdentity();
    world.m[0] = c;
    world.m[2] = s;
    world.m[8] = -s;
    world.m[10] = c;
    world.SetTranslation(m_position);
    ++g_GameFrameCounter;
    m_sequencer->SetTime(m_time);
    return m_sequencer->AccessMatrixCache(1);
}

const Matrix44* CSoldierOwner::Model(const char* name)
{
    const CAnimSequencer::t_bone* bone = m_sequencer->FindBone(name);
    return bone ? &bone->tm : nullptr;
}

Matrix44 CSoldierOwner::Local(const char* name)
{
    Matrix44 local;
    local.SetIdentity();
    const CAnimSequencer::t_bone* bone = m_sequencer->FindBone(name);
    if (!bone)
        return local;
    // A bone without a parent has no matrix to take out, so its model matrix is already the local
    // one.
    if (!bone->parent)
        return bone->tm;
    Matrix44 parent = bone->parent->tm, inverse;
    Mat44InverseAffine(parent, inverse);
    return inverse.Multiply(bone->tm);
}
