#include "foundation/io/source.h"

#include "foundation/kernel/assert.h"

CRTTI CSource::ms_rtti("CSource", sizeof(CSource), &CBaseObject::ms_rtti);

int CSource::Seek(long /*offset*/)
{
    AssertFailed(__FILE__, __LINE__);
    return 0;
}

int CSource::GetU16()
{
    int b0 = GetCh();
    int b1 = GetCh();
    return b0 + b1 * 256;
}

int32_t CSource::GetU32()
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value += uint32_t(GetCh()) << shift;
    return int32_t(value);
}
