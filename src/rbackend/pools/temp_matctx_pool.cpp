/*
 * Hands out contexts from a fixed array by advancing a used count, clearing each on its way out;
 * until Init succeeds the capacity is 0 and Alloc gives null.
 */
#include "rbackend/pools/temp_matctx_pool.h"

#include <new>

CRTTI CTempMatCtxPool::ms_rtti("CTempMatCtxPool", sizeof(CTempMatCtxPool), &CBaseObject::ms_rtti);

void t_mat_ctx::Clear()
{
    for (int i = 0; i < 8; ++i) {
        slots[i] = 0;
        flags[i] = 0;
        stages[i] = uint8_t(i);
    }
    extra = 0;
    value = 0;
}

CTempMatCtxPool::~CTempMatCtxPool() = default;

int CTempMatCtxPool::Init(int capacity)
{
    m_used = 0;
    m_capacity = 0;
    m_contexts.reset();
    if (capacity <= 0)
        return 1;
    m_contexts.reset(new (std::nothrow) t_mat_ctx[size_t(capacity)]);
    if (!m_contexts)
        return 0;
    // Set only once the array exists, so Alloc cannot index a missing one.
    m_capacity = capacity;
    return 1;
}

t_mat_ctx* CTempMatCtxPool::Alloc()
{
    if (m_used >= m_capacity)
        return nullptr;
    t_mat_ctx* context = &m_contexts[size_t(m_used++)];
    context->Clear();
    return context;
}
