// What the physical objects' shared bodies and the simulation context base have in common: the
// buffer a state snapshot is built in, the token and byte reads of the snapshot blocks, the
// owner's transform write-back and the game events queued for an owner's game object.
#pragma once

#include "foundation/math/matrix44.h"
#include "physics/iface/phys_types.h"

#include <cstdint>
#include <vector>

class CEngineCore;
class CGameBase;
class CIStream;

// A snapshot of up to kStackBytes is built on the stack, a larger one in memory of the call.
class CSnapshotBuffer {
public:
    static constexpr int32_t kStackBytes = 8192;

    // Room for size bytes (size ≥ 0).
    uint8_t* Get(int32_t size);
    // 1 while the last Get used allocated memory.
    int IsAllocated() const { return m_allocated; }

private:
    uint8_t m_stack[kStackBytes];
    std::vector<uint8_t> m_heap;
    int m_allocated = 0;
};

// 1 when the next token has that kind (the token is consumed either way).
int ExpectToken(CIStream* stream, int kind);
// The next token as an INTEGER → 1, else 0 (consumed).
int ReadIntToken(CIStream* stream, int32_t* value);
// Reads and drops count raw bytes in fixed chunks, so that a size read from a file never
// allocates → 1 when all came; 0 for a negative count or a short stream.
int SkipRawBytes(CIStream* stream, int32_t count);

// Sets the owner's transform (SetLocalTransformUpdateLinks, flag 0) unless tm matches its current
// world transform: translations within max_shift and every axis column's |dot| at least min_dot.
void MoveOwnerIfChanged(CSceneObject* owner, const Matrix44& tm, float max_shift, float min_dot);

// The core's current game when it is a game base (and, with running, its simulation runs); null
// otherwise.
CGameBase* CurrentGameBase(CEngineCore* core, int running);
// Queues the game event (time -1) for the owner's game object, naming the other scene object by
// its handle → 1; 0 without a game object or when the game's queue is full.
int QueuePhysGameEvent(CGameBase* game, CSceneObject* owner, int32_t code, CSceneObject* other,
                       t_phys_game_event payload);
