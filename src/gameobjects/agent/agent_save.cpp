// The agent's saved record: version, the manoeuvre state (size and raw
// bytes of the ragdoll's state; 0 without one) and the motion switch.
#include "gameobjects/agent/agent.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "quorv/ragdoll/quorv_ragdoll.h"

#include <algorithm>

namespace {

// value is written even when the token is not an integer, so it counts only when true is returned.
bool NextAgentInt(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    *value = token.value.i;
    return token.kind == TK_INTEGER;
}

}  // namespace

bool CAgent::WriteObject(COStream* stream, void* context)
{
    std::vector<uint8_t> state;
    if (m_manoeuvre_ctrl) {
        if (m_motion.mode != 3)
            Error("Agent \"%s\": a ragdoll outside manoeuvre mode", GetName());
        // A negative size is treated as no state, so a plain 0 is written and no bytes follow.
        state.resize(size_t(std::max(m_manoeuvre_ctrl->GetStateSize(), 0)));
        if (!state.empty())
            m_manoeuvre_ctrl->SaveState(state.data());
    }
    // ReadObject depends on this exact order, and the chain stops at the first write that fails.
    return CAgentWalkerDummy::WriteObject(stream, context) && stream->WriteInt(kRecordVersion) &&
           stream->WriteInt(int32_t(state.size())) &&
           (state.empty() || stream->WriteBytes(state.data(), int(state.size()))) &&
           stream->WriteInt(m_motion_enabled);
}

bool CAgent::ReadObject(CIStream* stream, void* context)
{
    int32_t version = 0, size = 0, enabled = m_motion_enabled;
    if (!CAgentWalkerDummy::ReadObject(stream, context) || !NextAgentInt(stream, &version) || version < 1 ||
        !NextAgentInt(stream, &size))
        return false;
    // The size comes from the stream, so it is checked before a buffer of that size is allocated.
    if (size < 0 || size > kMaxSavedState) {
        Error("Agent \"%s\": saved manoeuvre state of %d bytes refused", GetName(), size);
        return false;
    }
    std::vector<uint8_t> state(static_cast<size_t>(size));
    if (size > 0 && !stream->Read(state.data(), size))
        return false;
    // Version 1 records end after the state bytes, so the motion switch then keeps its current
    // value.
    if (version >= 2 && !NextAgentInt(stream, &enabled))
        return false;
    // Both members are set only once everything has been read, so a failed read leaves them
    // unchanged.
    m_saved_manoeuvre = std::move(state);
    m_motion_enabled = enabled;
    return true;
}

int CAgent::PostRead()
{
    // The base class finishes its own part before RestoreManoeuvre runs; ReadObject only kept the
    // bytes.
    const int result = CAgentWalkerDummy::PostRead();
    RestoreManoeuvre();
    return result;
}
