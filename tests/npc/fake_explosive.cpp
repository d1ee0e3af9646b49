// The explosive stand-in's class descriptor and its interface.
#include "fake_explosive.h"

#include "core/core_imports.h"

CRTTI CFakeExplosive::ms_rtti("CCustomExplosive", sizeof(CFakeExplosive), &CGameObject::ms_rtti);

void* CFakeExplosive::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CCustomExplosiveIface>(this, crc, code))
        return iface;
    return CGameObject::QueryInterface(crc, code);
}
