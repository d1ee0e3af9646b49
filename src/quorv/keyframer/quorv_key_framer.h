// CQuorvKeyFramer: the history of the physics-core state of a context's bodies, keyed by frame
// number. The physics step records into it when its caller asks: Record before the step stores
// the current frame's state of every body with a physics-core body that has none yet, Advance
// after it moves to the next frame and stores that. Each body's keys form a circular list in
// ascending frame order through a head record of its own (the body's keyFramerLink), whose frame
// field is the list's cursor; lookups and stores walk from the cursor, so stepping frame by frame
// costs one move. The context makes one with itself and releases a body's keys when it destroys
// the body. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "quorv/keyframer/quorv_key_pool.h"

#include <cstdint>

class CQuorvRBody;
class CQuorvSimCtx;

class CQuorvKeyFramer : public CBaseObject {
public:
    // The context must be given (asserted).
    explicit CQuorvKeyFramer(CQuorvSimCtx* ctx);

    // Every body with a physics-core body and no key of the current frame gets one → 1; 0 at the
    // first body whose state cannot be stored.
    int Record();
    // The current frame moves on by one (the maximum follows) and every body with a physics-core
    // body stores it → 1; 0 at the first failure.
    int Advance();
    // 1 when the body has a key of frame f (the cursor then on it); else 0, the cursor on the
    // nearest key below f (or the first key when f is below all).
    int FindKey(CQuorvRBody* body, int32_t frame);
    // The body's state as its key of frame f: a present key overwritten in place, else a new one
    // in frame order (the list made on first use); the cursor on it → 1; 0 without a physics-core
    // body (the key then holds no state).
    int StoreKey(CQuorvRBody* body, int32_t frame);
    // All the body's records back to the pool, its head last (reused first); keyFramerLink -1.
    void ReleaseKeys(CQuorvRBody* body);

    CQuorvSimCtx* GetCtx() const { return m_ctx; }
    const CQuorvKeyPool& GetPool() const { return m_pool; }
    int32_t GetCurrentFrame() const { return m_currentFrame; }
    int32_t GetMaxFrame() const { return m_maxFrame; }
    // The index of the body's cursor record, -1 without keys.
    int32_t GetCursor(const CQuorvRBody* body) const;

private:
    // Moves the cursor of the non-empty list at head as FindKey states → 1 when it lands on f.
    int SeekCursor(int32_t head, int32_t frame);
    // A new record linked right after the record `after` → its index.
    int32_t InsertKeyAfter(int32_t after);

    CQuorvSimCtx* m_ctx;
    CQuorvKeyPool m_pool;
    int32_t m_maxFrame = 0;
    int32_t m_currentFrame = 0;
};
