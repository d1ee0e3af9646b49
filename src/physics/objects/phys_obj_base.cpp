// The shared bodies of the physical objects: the state snapshot in token streams, the transform
// write-back to the owner and the contact events.
#include "core/server/engine_core.h"
#include "core/stats/engine_stats.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "physics/iface/phys_agent.h"
#include "physics/objects/phys_obj_support.h"
#include "scene/object/scene_object.h"

// The block holds the format number 1, the byte count and then the raw bytes from SaveState, in
// the order ReadSnapshot takes them back. GetStateSize sizes both the buffer and the count, so it
// has to agree with what SaveState fills.
bool CPhysObjPrimary::WriteSnapshot(COStream* stream)
{
    const int32_t size = GetStateSize();
    CSnapshotBuffer buffer;
    uint8_t* bytes = buffer.Get(size);
    SaveState(bytes);
    stream->BeginBlock();
    stream->WriteInt(1);
    stream->WriteInt(size);
    if (!stream->WriteBytes(bytes, size))
        return false;
    stream->EndBlock();
    return true;
}

// A stored size that differs from the present GetStateSize is not a failure: with 120 stored and
// 128 expected, the 120 bytes are dropped, the object keeps its state and the result is still true
// if the closing brace follows.
bool CPhysObjPrimary::ReadSnapshot(CIStream* stream)
{
    const int32_t size = GetStateSize();
    int32_t format = 0, stored = 0;
    // The chain stops at the first token that does not fit, so stored is used only after it has
    // really been read.
    if (!ExpectToken(stream, TK_LBRACE) || !ReadIntToken(stream, &format) || !ReadIntToken(stream, &stored))
        return false;
    if (stored == size) {
        CSnapshotBuffer buffer;
        uint8_t* bytes = buffer.Get(size);
        if (!stream->Read(bytes, size))
            return false;
        LoadState(bytes);
    } else {
        // Skipped, so that the tokens after the block still read.
        Error("%s: state buffer size mismatch", GetRTTI()->GetName());
        if (!SkipRawBytes(stream, stored))
            return false;
    }
    return ExpectToken(stream, TK_RBRACE);
}

void CPhysObjBase::WriteBackTM(const Matrix44* tm)
{
    // Counts calls, not moves: the counter rises even when there is no owner or the change is too
    // small to be written.
    ++g_PhysTMChangeCount;
    CV_PERF_MONITOR("CPhysObjBase_ChangeTM", nullptr);
    // The tolerances are 0.001 along each translation component and, for unit axes, a turn of
    // about 0.32 degrees.
    if (m_owner)
        MoveOwnerIfChanged(m_owner, *tm, 0.001f, 1.0f - 0.0000152304f);
}

void CPhysObjBase::QueueContactEvent(const t_phys_event* event)
{
    CV_PERF_MONITOR("CPhysObjBase_OnEvent", nullptr);
    // Other event codes are dropped here, which lets the mapping below choose between just two
    // game codes.
    if (event->m_code != PHE_CONTACT_BEGIN && event->m_code != PHE_CONTACT_END)
        return;
    if (!m_owner || !event->m_data || !event->m_data->m_other || !m_owner->GetGameObject())
        return;
    CSceneObject* other = event->m_data->m_other->m_owner;
    if (!other)
        return;
    // With 1 passed, contact events are queued only while the game's simulation runs;
    // ReportImpacts passes 0 and has no such condition.
    if (CGameBase* game = CurrentGameBase(g_EngineCore, 1)) {
        const int32_t code = event->m_code == PHE_CONTACT_BEGIN ? PHGE_CONTACT_BEGIN : PHGE_CONTACT_END;
        QueuePhysGameEvent(game, m_owner, code, other, t_phys_game_event{});
    }
}

void CPhysAgentProxy::WriteBackProxyTM(const Matrix44* tm)
{
    ++g_PhysTMChangeCount;
    CV_PERF_MONITOR("CPhysAgentProxy_ChangeTM", nullptr);
    // Looser than WriteBackTM: five times the shift (0.005) and a turn of about 0.57 degrees for
    // unit axes.
    if (m_owner)
        MoveOwnerIfChanged(m_owner, *tm, 0.005f, 1.0f - 0.00005f);
}

// A direction that fails IsSaneVector becomes the zero vector, so the bad components do not travel
// further into the move.
Vec3 CPhysAgentProxy::CheckedMoveDirection(const Vec3& direction)
{
    if (IsSaneVector(direction))
        return direction;
    Error("CQuorvInterface_Agent: Clipped Move Bad Dir = (%f,%f,%f)", double(direction.x), double(direction.y),
          double(direction.z));
    return Vec3(0.0f, 0.0f, 0.0f);
}

void CPhysAgentPlayer::WritePlayerTM(const Matrix44* tm)
{
    ++g_PhysTMChangeCount;
    CV_PERF_MONITOR("CPhysAgentPlayer_ChangeTM", nullptr);
    // Unlike the two write-backs above, this has no tolerance test: each call with an owner sets
    // the transform.
    if (m_owner)
        m_owner->SetLocalTransformUpdateLinks(*tm, 0);
}
