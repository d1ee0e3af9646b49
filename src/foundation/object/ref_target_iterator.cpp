/*
 * Borrows a list from a provider, which must stay alive until the list is given back, at the
 * latest by the destructor.
 */
#include "foundation/object/ref_target_iterator.h"

CRefTargetIterator::CRefTargetIterator(IRefTargetListProvider* provider)
    : m_provider(provider), m_list(provider ? provider->AcquireRefTargetList() : nullptr)
{
}

CRefTargetIterator::~CRefTargetIterator() { GiveBack(); }

void CRefTargetIterator::GiveBack()
{
    if (!m_list)
        return;
    m_provider->ReleaseRefTargetList(&m_list);
    m_list = nullptr;
}
