// The simulation context's life, settings, lists, listeners and particle systems.
#include "quorv/sim/quorv_sim_ctx.h"

#include "core/core.h"
#include "foundation/kernel/assert.h"
#include "game/base/game_base.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/keyframer/quorv_key_framer.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_step_listener.h"
#include "scene/object/scene_object.h"

// Builds and tears down one scene's simulation context and does its list bookkeeping. The
// constructor makes the collision cache, physics manager and key-framers; Prepare later adds the
// constraint bodies and both grids; the destructor takes everything down, users before the
// services they use. Bodies, listeners and particle systems sit in lists of one shared pool as
// pointers cast to integers, and walks keep the following entry in a cursor so that the current
// element can go. The break report and the game clock ask the current game first and fall back on
// the context.
CRTTI CQuorvSimCtx::ms_rtti("CQuorvSimCtx", sizeof(CQuorvSimCtx), &CPhysSimCtx::ms_rtti, &CScriptObject::ms_rtti,
                            BaseOffsetOf<CQuorvSimCtx, CScriptObject>());

namespace {

constexpr const char* kQuorvSimCtxSource = "plugins/core_physics/quorv/quorv_sim_ctx";

} // namespace

CQuorvSimCtx::CQuorvSimCtx(CEngineCore* core, CQuorvPhysicsEngine* engine)
    : CPhysSimCtx(core), CScriptObject(1), m_engine(engine ? engine : CQuorvPhysicsEngine::OfCore(core))
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"fps", 0, CV_MEMBER_OFFSET(fps), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"physics_computing_method", 0, CV_MEMBER_OFFSET(physics_computing_method), 4, MT_I, MF_READ | MF_WRITE,
         nullptr},
        {"physics_computing_precision", 0, CV_MEMBER_OFFSET(physics_computing_precision), 4, MT_I,
         MF_READ | MF_WRITE, nullptr},
        {"physics_message_level", 0, CV_MEMBER_OFFSET(physics_message_level), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"physics_err_red", 0, CV_MEMBER_OFFSET(physics_err_red), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"physics_softmix", 0, CV_MEMBER_OFFSET(physics_softmix), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"physics_contact_err_red", 0, CV_MEMBER_OFFSET(physics_contact_err_red), 4, MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"physics_contact_softmix", 0, CV_MEMBER_OFFSET(physics_contact_softmix), 4, MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"physics_autosleepthreshold", 0, CV_MEMBER_OFFSET(physics_autosleepthreshold), 4, MT_F4,
         MF_READ | MF_WRITE, nullptr},
    };
    // The flag and the table are static, so all contexts share them. The 9 is the number of rows
    // in members and must change with them.
    AttachMemberTableOnce(attached, static_cast<CPhysSimCtx*>(this), ms_rtti, members, 9, kQuorvSimCtxSource);
    m_colCache = std::make_unique<CQuorvColCache>(m_touchedBodies, m_contactPairs);
    CV_ASSERT(m_colCache);
    CreatePhysManager();
    m_keyFramer = std::make_unique<CQuorvKeyFramer>(this);
    m_keyRecorder = std::make_unique<CQuorvKeyFramer>(this);
    ResetClock();
    // Set last, so that a script meets a context whose cache, manager, key-framers and clock
    // already exist.
    SetScript(kScript);
}

CQuorvSimCtx::~CQuorvSimCtx()
{
    // Goes first, while the static grid these bodies leave still exists, and before the loop below
    // could destroy them as ordinary bodies.
    RemoveConstraints();
    // Objects nobody destroyed go with the context: nothing may keep a pointer to it.
    int32_t cursor = -1;
    // Restarts from the head each time, so it ends only because DestroyPhysObj unlists the body.
    // That call also reaches into the cache, key-framer, static grid and physics core, which
    // therefore go later.
    while (CQuorvRBody* body = GetFirstBody(&cursor))
        DestroyPhysObj(body);
    while (m_particleSystems.GetSize() > 0)
        RemoveParticleSystem(reinterpret_cast<CQuorvParticleSystem*>(m_particleSystems.Value(m_particleSystems.FirstEntry())));
    DestroyStaticSubdiv();
    DestroyDynamicSubdiv();
    CV_ASSERT(m_keyFramer && m_keyRecorder);
    m_keyFramer.reset();
    m_keyRecorder.reset();
    DestroyPhysManager();
}

void CQuorvSimCtx::SetTimeScale(float scale)
{
    m_timeScale = scale;
    // Written as a negated range test so that NaN is logged too: 1 passes, 0 and 1.5 are logged.
    // The value is kept either way.
    if (!(scale > 0.0f && scale <= 1.0f))
        Out()->Log("TimeScale not in (0,1> interval - expect problems !");
}

int CQuorvSimCtx::Prepare()
{
    // The constraint bodies belong to group 1, so they must exist before the static grid is built
    // for that grid to include them.
    const int built = BuildConstraints();
    CV_ASSERT(built);
    const int static_built = BuildStaticSubdiv();
    // Both results are stored before being combined, so a failed static grid does not keep the
    // moving-body grid from being built.
    const int dynamic_built = BuildDynamicSubdiv();
    ReserveContactsForBodies();
    ResetClock();
    m_prepared = 1;
    return static_built && dynamic_built ? 1 : 0;
}

void CQuorvSimCtx::ReserveContactsForBodies()
{
    if (!m_phManager)
        return;
    // With 50 bodies in the physics core this asks for 200 contacts.
    m_phManager->ReserveContacts(m_phManager->l_objects.count * kReservedContactsPerBody);
}

// ---- lists ----

CQuorvRBody* CQuorvSimCtx::WalkBody(t_list& list, int32_t* cursor, int32_t entry)
{
    if (entry < 0) {
        *cursor = -1;
        return nullptr;
    }
    *cursor = list.NextEntry(entry);
    // The cursor already names the following entry, so the caller may remove the body returned
    // here, but removing the following one leaves the cursor stale.
    return reinterpret_cast<CQuorvRBody*>(list.Value(entry));
}

CQuorvRBody* CQuorvSimCtx::GetFirstBody(int32_t* cursor) { return WalkBody(m_allBodies, cursor, m_allBodies.FirstEntry()); }
CQuorvRBody* CQuorvSimCtx::GetNextBody(int32_t* cursor) { return WalkBody(m_allBodies, cursor, *cursor); }

CQuorvRBody* CQuorvSimCtx::GetFirstActiveBody(int32_t* cursor)
{
    return WalkBody(m_activeBodies, cursor, m_activeBodies.FirstEntry());
}

CQuorvRBody* CQuorvSimCtx::GetNextActiveBody(int32_t* cursor) { return WalkBody(m_activeBodies, cursor, *cursor); }

int CQuorvSimCtx::AddListener(t_list& list, IQuorvStepListener* listener)
{
    // A listener has a single entry field for all three step lists, so it can be in one of them at
    // a time and must be removed from the list it was added to.
    if (listener->m_list_entry != -1)
        return 0;
    listener->m_list_entry = list.Insert(reinterpret_cast<uintptr_t>(listener));
    return 1;
}

int CQuorvSimCtx::RemoveListener(t_list& list, IQuorvStepListener* listener)
{
    if (listener->m_list_entry == -1)
        return 0;
    // A walk of the step keeps the next listener to call in the head's cursor: move it on.
    if (m_listPool.GetCursor(list.GetHead()) == listener->m_list_entry)
        list.IterNext();
    list.Remove(listener->m_list_entry);
    listener->m_list_entry = -1;
    return 1;
}

// ---- particle systems ----

CQuorvParticleSystem* CQuorvSimCtx::CreateParticleSystem()
{
    auto* system = new CQuorvParticleSystem(this);
    m_particleSystems.Insert(reinterpret_cast<uintptr_t>(system));
    system->SetTiming(m_timing);
    return system;
}

void CQuorvSimCtx::RemoveParticleSystem(CQuorvParticleSystem* system)
{
    for (int32_t entry = m_particleSystems.FirstEntry(); entry >= 0; entry = m_particleSystems.NextEntry(entry)) {
        if (reinterpret_cast<CQuorvParticleSystem*>(m_particleSystems.Value(entry)) != system)
            continue;
        // A walk of the step keeps the next system to visit in the head's cursor: move it on.
        if (m_listPool.GetCursor(m_particleSystems.GetHead()) == entry)
            m_particleSystems.IterNext();
        // The system is still listed and counted while its destructor runs. The return after the
        // removal matters too: the loop would otherwise step on from an entry that is gone.
        delete system;
        m_particleSystems.Remove(entry);
        return;
    }
}

int CQuorvSimCtx::ReportBreak(const t_break_record* record)
{
    CSceneObject* node = record ? record->node : nullptr;
    // The cast gives null without a current game or for one that is no CGameBase, and the status
    // line is then used. With a game, its own answer is returned.
    if (auto* game = m_core ? dynamic_cast<CGameBase*>(m_core->GetCurrentGame()) : nullptr)
        return game->OnBreakReport(node, record ? record->contact : nullptr);
    const char* name = node ? node->GetName() : nullptr;
    Out()->Status("break reported by \"%s\"", name ? name : "");
    return 1;
}

float CQuorvSimCtx::GetGameClock() const
{
    CGameIface* game = m_core ? QueryCoreIface<CGameIface>(m_core->GetCurrentGame()) : nullptr;
    // The fallback m_time restarts at 0 with ResetClock, which Prepare calls.
    return game ? game->GetGameTime() : m_time;
}
