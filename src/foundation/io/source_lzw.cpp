/*
 * Fills the block buffer with bytes decoded one at a time; without a decoder Fill returns 0, which
 * the base class takes as the end.
 */
#include "foundation/io/source_lzw.h"

int CSourceLZW::Open(const char* path, int /*binary*/)
{
    Close();
    return path && m_codec.Open(path) ? 1 : 0;
}

void CSourceLZW::Close()
{
    m_codec.CloseDecoder();
    ResetBuffer(true);
}

int CSourceLZW::Rewind()
{
    LzwDecoder* decoder = m_codec.GetDecoder();
    if (!decoder || !decoder->Restart())
        return 0;
    ResetBuffer(true);
    return 1;
}

size_t CSourceLZW::Fill(uint8_t* buffer, size_t capacity)
{
    LzwDecoder* decoder = m_codec.GetDecoder();
    if (!decoder)
        return 0;
    size_t got = 0;
    int byte;
    // Capacity is tested first, so a full block costs no decoded byte.
    while (got < capacity && (byte = decoder->GetByte()) >= 0)
        buffer[got++] = uint8_t(byte);
    return got;
}
