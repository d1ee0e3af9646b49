/*
 * Links pooled nodes into a list and gives them back, keeping head, tail and count in step with
 * each change.
 */
#include "scene/particle_pool.h"

Particle* ParticleList::Add(const Particle& particle)
{
    t_particle_node* node = ParticlePool::Get()->Alloc();
    node->particle = particle;
    node->prev = m_tail;
    node->next = nullptr;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    return &node->particle;
}

void ParticleList::RemoveAtCursor()
{
    t_particle_node* node = m_cursor;
    if (!node)
        return;
    // Moved on before Free, since the pool may hand the node out again at once.
    m_cursor = node->next;
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    --m_count;
    ParticlePool::Get()->Free(node);
}

void ParticleList::Clear()
{
    m_cursor = m_head;
    while (m_cursor)
        RemoveAtCursor();
}
