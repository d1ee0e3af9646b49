/*
 * Helpers for saving and restoring physical state and for passing results on to the scene and the
 * game. The token readers consume what they test, so a caller cannot try the same token again as
 * another kind. Transform write-backs go through a tolerance test that spares the owner an update
 * for tiny changes. Game events start with the lookup of the current game, which is then handed to
 * the queueing helper together with both scene objects.
 */
#include "physics/objects/phys_obj_support.h"

#include "foundation/io/istream.h"
#include "core/server/engine_core.h"
#include "game/base/game_base.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <cstring>

// The pointer holds until the next Get or the end of the buffer object, and the bytes may be left
// over from earlier use. 8192 bytes still fit the member array; 8193 go to the vector.
uint8_t* CSnapshotBuffer::Get(int32_t size)
{
    m_allocated = size > kStackBytes;
    if (!m_allocated)
        return m_stack;
    m_heap.resize(size_t(size));
    return m_heap.data();
}

int ExpectToken(CIStream* stream, int kind)
{
    CToken token = stream->NextToken();
    const int ok = token.kind == kind;
    token.Clear();
    return ok;
}

int ReadIntToken(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    const int ok = token.kind == TK_INTEGER;
    if (ok)
        *value = token.value.i;
    token.Clear();
    return ok;
}

int SkipRawBytes(CIStream* stream, int32_t count)
{
    if (count < 0)
        return 0;
    uint8_t chunk[1024];
    // A count of 2500 is read as 1024, 1024 and 452 bytes.
    while (count > 0) {
        const int part = count < int32_t(sizeof(chunk)) ? count : int32_t(sizeof(chunk));
        if (!stream->Read(chunk, part))
            return 0;
        count -= part;
    }
    return 1;
}

void MoveOwnerIfChanged(CSceneObject* owner, const Matrix44& tm, float max_shift, float min_dot)
{
    const Matrix44& old = owner->GetWorldTM();
    bool changed = false;
    // Translation sits in elements 3, 7 and 11; the loop ends at the first component that moved
    // too far.
    for (int row = 0; row < 3 && !changed; ++row)
        changed = std::fabs(old.m[row * 4 + 3] - tm.m[row * 4 + 3]) > max_shift;
    for (int axis = 0; axis < 3 && !changed; ++axis) {
        // Compares the same rotation column of both matrices; for unit columns the dot product is
        // the cosine of the angle between them.
        const float dot = old.m[axis] * tm.m[axis] + old.m[4 + axis] * tm.m[4 + axis] + old.m[8 + axis] * tm.m[8 + axis];
        changed = std::fabs(dot) < min_dot;
    }
    if (changed)
        owner->SetLocalTransformUpdateLinks(tm, 0);
}

CGameBase* CurrentGameBase(CEngineCore* core, int running)
{
    CBaseObject* game = core ? core->GetCurrentGame() : nullptr;
    if (!game || !IsKindOfClass(game->GetRTTI(), "CGameBase"))
        return nullptr;
    auto* base = static_cast<CGameBase*>(game);
    return !running || base->IsSimulationRunning() ? base : nullptr;
}

int QueuePhysGameEvent(CGameBase* game, CSceneObject* owner, int32_t code, CSceneObject* other,
                       t_phys_game_event payload)
{
    CGameSimObjectIface* target = owner->GetGameObject();
    if (!target)
        return 0;
    // Without a handle the slot and serial keep the values the caller's payload came with.
    if (const CObjReferenceable* handle = other->GetSceneObjectRef()) {
        payload.other_slot = handle->GetSlot();
        payload.other_serial = handle->GetSerial();
    }
    CGameObjectEvent event;
    event.time = -1.0f;
    event.type = code;
    static_assert(sizeof(payload) <= sizeof(event.payload), "the payload fits the event record");
    // The event carries the payload as raw bytes, so the receiver has to read it back as the same
    // struct.
    std::memcpy(event.payload, &payload, sizeof(payload));
    return game->QueueObjectEvent(target, &event);
}
