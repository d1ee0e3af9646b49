/*
 * Keeps listeners in a doubly linked list whose nodes they point back to, so removal needs no
 * search. Notify registers its position in m_walks, which lets Remove repair walks in progress.
 */
#include "core/events/masked_list.h"

#include "foundation/kernel/assert.h"

CMaskedListener::~CMaskedListener()
{
    if (m_masked_node)
        m_masked_node->list->Remove(this);
}

int CMaskedNotifyList::Add(CMaskedListener* listener)
{
    if (listener->m_masked_node) {
        AssertFailed("kernel/core/core_event", __LINE__);
        return 0;
    }
    t_masked_node* node = new t_masked_node{listener, nullptr, m_tail, this};
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    listener->m_masked_node = node;
    return 1;
}

int CMaskedNotifyList::Remove(CMaskedListener* listener)
{
    t_masked_node* node = listener->m_masked_node;
    if (!node || node->list != this) {
        AssertFailed("kernel/core/core_event", __LINE__);
        return 0;
    }
    // Nested walks are chained through outer, and each one standing on this node must move before
    // it is deleted.
    for (t_walk* walk = m_walks; walk; walk = walk->outer) {
        if (walk->cursor == node) {
            walk->cursor = node->next;
            walk->advanced = true;
        }
    }
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    --m_count;
    listener->m_masked_node = nullptr;
    delete node;
    return 1;
}

void CMaskedNotifyList::Notify(uint32_t mask, uint32_t value)
{
    t_walk walk{m_head, false, m_walks};
    m_walks = &walk;
    while (walk.cursor) {
        // Reset for each listener: if A removes itself before B, Remove puts the cursor on B and
        // sets this flag, and stepping again would skip B.
        walk.advanced = false;
        CMaskedListener* listener = walk.cursor->listener;
        if (listener->m_notify_mask & mask)
            listener->OnMaskedNotify(value);
        if (!walk.advanced)
            walk.cursor = walk.cursor->next;
    }
    m_walks = walk.outer;
}

void CMaskedNotifyList::Clear()
{
    while (m_head)
        Remove(m_head->listener);
}
