/*
 * Creates the value-pair set on the first read and reuses it, so each read replaces the pairs of
 * the one before.
 */
#include "core/values/value_pair_config.h"

#include "core/server/engine_core.h"
#include "foundation/values/value_pair.h"

CValuePairConfig::CValuePairConfig() = default;
// Defined here, where CCIDValuePair is a complete type, as the owning pointer needs for deletion.
CValuePairConfig::~CValuePairConfig() = default;

int CValuePairConfig::ReadValuePairConfig(CIStream* stream)
{
    if (!m_pairs && g_EngineCore) {
        CFactoryObject* made = g_EngineCore->CreateObject(kValuePairFactoryName);
        m_pairs.reset(dynamic_cast<CCIDValuePair*>(made));
        // A failed cast leaves the new object without an owner, so it is deleted by hand.
        if (made && !m_pairs)
            delete made;
    }
    if (!m_pairs || !stream)
        return 0;
    m_pairs->Clear();
    return m_pairs->ReadPairs(stream);
}
