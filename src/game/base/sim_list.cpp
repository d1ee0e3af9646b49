/*
 * Keeps a doubly linked list whose running walks register the address of their next pointer, so
 * that Append and Remove can correct it in mid-walk.
 */
#include "game/base/sim_list.h"

CSimulationList::~CSimulationList()
{
    // Remove() moves m_head on and clears each object's node, so listed objects must still be
    // alive here.
    while (m_head)
        Remove(m_head->object);
}

void CSimulationList::Append(CGameSimObjectIface* object)
{
    auto* node = new t_sim_node{object, m_tail, nullptr};
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    object->SetSimNode(node);
    // A walk that had reached the end visits the new node.
    for (t_sim_node** cursor : m_cursors) {
        if (!*cursor)
            *cursor = node;
    }
}

int CSimulationList::Remove(CGameSimObjectIface* object)
{
    t_sim_node* node = object->GetSimNode();
    if (!node)
        return 0;
    for (t_sim_node** cursor : m_cursors) {
        if (*cursor == node)
            *cursor = node->next;
    }
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    --m_count;
    object->SetSimNode(nullptr);
    delete node;
    return 1;
}

void CSimulationList::ForEach(const std::function<void(CGameSimObjectIface*)>& visit)
{
    t_sim_node* next = m_head;
    m_cursors.push_back(&next);
    while (next) {
        t_sim_node* node = next;
        // Read before the visit, which may free this node; Remove() then corrects next through
        // m_cursors.
        next = node->next;
        visit(node->object);
    }
    // Erases this walk's address only, so an enclosing walk stays registered.
    std::erase(m_cursors, &next);
}
