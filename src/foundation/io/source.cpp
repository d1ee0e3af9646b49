/*
 * Default reads of the source interface, built on the virtual GetCh, and a reader for hexadecimal
 * text that goes through NextChar.
 */
#include "foundation/io/source.h"

#include "foundation/kernel/assert.h"

CRTTI CSource::ms_rtti("CSource", sizeof(CSource), &CBaseObject::ms_rtti);

namespace {

int HexValue(int ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

}  // namespace

int CSource::Seek(long /*offset*/)
{
    AssertFailed(__FILE__, __LINE__);
    return 0;
}

int CSource::GetU16()
{
    // Two statements fix the order of the reads, low byte first: 0x34 then 0x12 give 52 + 18 * 256
    // = 4660.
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

int ReadHexBytes(CSource* source, uint8_t* buffer, int length)
{
    for (int done = 0; done < length; ++done) {
        int ch = source->NextChar();
        if (ch == '\n')
            ch = source->NextChar();
        const int high = HexValue(ch);
        const int low = HexValue(source->NextChar());
        if (high < 0 || low < 0)
            return done;
        buffer[done] = uint8_t(high * 16 + low);
        // The byte is already stored, so it counts even without its blank; the character read
        // instead is not given back.
        if (source->NextChar() != ' ')
            return done + 1;
    }
    return length;
}
