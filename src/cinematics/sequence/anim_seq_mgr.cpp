/*
 * Drives a scene's sequences from one clock and answers questions about them as a group. Sequences
 * add themselves to a list of plain pointers and must take themselves out before they die, since
 * updates, the camera search and the skip call through it. Update turns the absolute time into a
 * step, passes it on, and then compares the presence of a cinematics camera with the previous
 * answer to post the start or stop event.
 */
#include "cinematics/sequence/anim_seq_mgr.h"

#include "cinematics/sequence/anim_sequence.h"
#include "core/core_imports.h"
#include "core/entity/entity_def.h"
#include "core/entity/entity_mgr.h"
#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/values/value_pair.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>

CRTTI CAnimationSeqMgr::ms_rtti("CAnimationSeqMgr", sizeof(CAnimationSeqMgr), &CHelperObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_anim_seq_mgr_registered = AddSceneLink(RegisterSceneClassFactory<CAnimationSeqMgr>);

}  // namespace

CAnimationSeqMgr::CAnimationSeqMgr(CScene* scene) : CHelperObject(scene)
{
    SetSysFlags(GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
}

CAnimationSeqMgr::~CAnimationSeqMgr()
{
    if (!m_sequences.empty())
        Error("%d scene animation sequences still allocated", int(m_sequences.size()));
}

int CAnimationSeqMgr::Update(float time, float)
{
    CV_PERF_MONITOR("CAnimationSeqMgr_Update", "Animation");
    // A negative previous time means that no update has run yet. A first call at 12.5 stores 12.5
    // and gives a step of 0, and a call at 12.75 then gives 0.25. If the time drops to 12.0, the
    // step is clamped to 0 and counting goes on from 12.0.
    if (m_previous_time < 0.0f)
        m_previous_time = time;
    const float dt = std::max(time - m_previous_time, 0.0f);
    m_previous_time = time;
    // A sequence's events may stop or start others; the list itself only changes when one is
    // made or destroyed, which the events of this library never do.
    for (size_t i = 0; i < m_sequences.size(); ++i)
        m_sequences[i]->Update(time, dt);
    // Looked up after the loop, so a sequence that stopped during its own update counts as stopped
    // in this frame. The event goes out only when the answer has changed.
    const int camera = GetCineCamera() ? 1 : 0;
    if (camera != m_camera_active) {
        if (CEngineCore* core = GetCore()) {
            CCoreEvent event(camera ? CE_ANIM_SEQUENCES_STARTED : CE_ANIM_SEQUENCES_STOPPED);
            core->PostEvent(&event);
        }
    }
    m_camera_active = camera;
    return 1;
}

int CAnimationSeqMgr::GetControllerClasses(std::vector<const char*>& classes)
{
    CEngineCore* core = GetCore();
    CEntityMgr* entities = core ? core->GetEntityMgr() : nullptr;
    if (!entities)
        return 1;
    std::vector<CEntityDef*> defs;
    entities->ListDefs(defs);
    for (CEntityDef* def : defs) {
        CCIDValuePair* pairs = def->GetValuePairs();
        const char* value = nullptr;
        const char* comment = nullptr;
        if (pairs && pairs->Get("animation_controller", &value, &comment))
            classes.push_back(def->GetName());
    }
    return 1;
}

ICameraDesc* CAnimationSeqMgr::GetCineCamera()
{
    for (CAnimationSequence* sequence : m_sequences) {
        if (!sequence->IsPlaying())
            continue;
        if (ICameraDesc* camera = sequence->GetCineCamera())
            return camera;
    }
    return nullptr;
}

int CAnimationSeqMgr::SkipAll()
{
    for (CAnimationSequence* sequence : m_sequences) {
        if (sequence->IsPlaying())
            sequence->Skip();
    }
    return 1;
}

int CAnimationSeqMgr::IsAnyPlaying()
{
    return std::any_of(m_sequences.begin(), m_sequences.end(),
                       [](CAnimationSequence* sequence) { return sequence->IsPlaying() != 0; })
               ? 1
               : 0;
}

int CAnimationSeqMgr::AddSequence(CAnimationSequence* sequence)
{
    // A sequence listed twice would be advanced twice per frame, and RemoveSequence erases one
    // entry only, which would leave a dangling pointer behind.
    if (!sequence || std::find(m_sequences.begin(), m_sequences.end(), sequence) != m_sequences.end())
        return 0;
    m_sequences.push_back(sequence);
    return 1;
}

int CAnimationSeqMgr::RemoveSequence(CAnimationSequence* sequence)
{
    auto it = std::find(m_sequences.begin(), m_sequences.end(), sequence);
    if (it == m_sequences.end())
        return 0;
    m_sequences.erase(it);
    return 1;
}

void CAnimationSeqMgr::PassInputAction(const t_input_action*) { SkipAll(); }

void* CAnimationSeqMgr::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<ISceneSequenceMgr>(this, crc, code))
        return iface;
    return CHelperObject::QueryInterface(crc, code);
}

int CAnimationSeqMgr::PostRead()
{
    for (CAnimationSequence* sequence : m_sequences) {
        if (sequence->IsPlaying()) {
            // Play refuses a sequence that is already playing, so the pause comes first. Resuming
            // from paused does not rewind, which is why the position survives; a Stop here would
            // send it back to 0.
            sequence->Pause();
            sequence->Play();
        }
    }
    return 1;
}

int CAnimationSeqMgr::Init(CIStream*) { return 0; }
int CAnimationSeqMgr::WriteRecord(COStream*) { return 0; }
int CAnimationSeqMgr::CopyFrom(CSceneObject*) { return 0; }
CSceneObject* CAnimationSeqMgr::Clone(CScene*, int) { return nullptr; }
