/*
 * Keeps a sorted ring of state keys for each body, with all records in one shared pool and linked
 * by index. Record and Advance go through the context's bodies and store through StoreKey; it and
 * FindKey both rely on SeekCursor to find the place. The head record closes the ring and is not a
 * key: its frame field holds the index of the cursor record, or -1 while there are no keys.
 */
#include "quorv/keyframer/quorv_key_framer.h"

#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

// StoreKey has the body write its state straight into the key's buffer.
static_assert(CQuorvRBody::kStateSize <= CQuorvKeyPool::kStateBytes, "a body's state fits a key record");

CQuorvKeyFramer::CQuorvKeyFramer(CQuorvSimCtx* ctx) : m_ctx(ctx) { CV_ASSERT(ctx); }

int CQuorvKeyFramer::Record()
{
    int32_t cursor = -1;
    for (CQuorvRBody* body = m_ctx->GetFirstBody(&cursor); body; body = m_ctx->GetNextBody(&cursor)) {
        if (!body->physBody || FindKey(body, m_currentFrame))
            continue;
        if (!StoreKey(body, m_currentFrame))
            return 0;
    }
    return 1;
}

int CQuorvKeyFramer::Advance()
{
    // Moved before storing, so the new keys carry the new number; it stays moved if a body fails.
    ++m_currentFrame;
    if (m_currentFrame > m_maxFrame)
        m_maxFrame = m_currentFrame;
    int32_t cursor = -1;
    for (CQuorvRBody* body = m_ctx->GetFirstBody(&cursor); body; body = m_ctx->GetNextBody(&cursor))
        if (body->physBody && !StoreKey(body, m_currentFrame))
            return 0;
    return 1;
}

int32_t CQuorvKeyFramer::GetCursor(const CQuorvRBody* body) const
{
    // This is a pool index, not a frame number.
    return body->keyFramerLink < 0 ? -1 : m_pool.Record(body->keyFramerLink).frame;
}

int CQuorvKeyFramer::SeekCursor(int32_t head, int32_t frame)
{
    int32_t at = m_pool.Record(head).frame;
    // With keys 3, 5 and 9 and the cursor on 3, seeking 8 moves to 5 and stops, as 9 is too high.
    // From 9, seeking 1 walks back to 3 and stops at the head. The head tests must come before its
    // frame is compared, since that field is an index.
    while (m_pool.Record(at).frame < frame) {
        const int32_t next = m_pool.Record(at).next;
        if (next == head || m_pool.Record(next).frame > frame)
            break;
        at = next;
    }
    while (m_pool.Record(at).frame > frame) {
        const int32_t prev = m_pool.Record(at).prev;
        if (prev == head)
            break;
        at = prev;
    }
    m_pool.Record(head).frame = at;
    return m_pool.Record(at).frame == frame ? 1 : 0;
}

int CQuorvKeyFramer::FindKey(CQuorvRBody* body, int32_t frame)
{
    const int32_t head = body->keyFramerLink;
    if (head < 0 || m_pool.Record(head).frame < 0)
        return 0;
    return SeekCursor(head, frame);
}

int32_t CQuorvKeyFramer::InsertKeyAfter(int32_t after)
{
    const int32_t made = m_pool.Alloc();  // may move the array: links are read afterwards
    // Read before the links change. On an empty ring `after` and `next` are both the head, and the
    // new record ends up linked to it both ways.
    const int32_t next = m_pool.Record(after).next;
    m_pool.Record(made).prev = after;
    m_pool.Record(made).next = next;
    m_pool.Record(next).prev = made;
    m_pool.Record(after).next = made;
    return made;
}

int CQuorvKeyFramer::StoreKey(CQuorvRBody* body, int32_t frame)
{
    if (body->keyFramerLink < 0) {
        const int32_t head = m_pool.Alloc();
        CQuorvKeyPool::t_key_record& record = m_pool.Record(head);
        record.frame = -1;
        record.prev = record.next = head;
        body->keyFramerLink = head;
    }
    const int32_t head = body->keyFramerLink;
    int32_t target;
    if (m_pool.Record(head).frame < 0) {
        target = InsertKeyAfter(m_pool.Record(head).prev);
    } else if (SeekCursor(head, frame)) {
        target = m_pool.Record(head).frame;
    } else {
        const int32_t at = m_pool.Record(head).frame;
        // Below every key the cursor stays on the first one: the new key goes in front of it.
        target = InsertKeyAfter(m_pool.Record(at).frame < frame ? at : head);
    }
    m_pool.Record(head).frame = target;
    // Taken only after the last Alloc, which could move the record.
    CQuorvKeyPool::t_key_record& key = m_pool.Record(target);
    key.frame = frame;
    return body->GetPhysBodyState(key.state);
}

void CQuorvKeyFramer::ReleaseKeys(CQuorvRBody* body)
{
    const int32_t head = body->keyFramerLink;
    if (head < 0)
        return;
    CQuorvKeyPool::t_key_record& record = m_pool.Record(head);
    // A head linked to itself has no keys, so there is no chain to free.
    if (record.next != head)
        m_pool.FreeChain(record.next, record.prev);
    m_pool.Record(head).prev = -2;
    m_pool.Free(head);
    body->keyFramerLink = -1;
}
