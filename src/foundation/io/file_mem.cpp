/*
 * Keeps a file's bytes in one growing heap block and moves them to and from zlib data and object
 * streams. The base class does its work through the virtual Clear, Write, GetData and ReleaseData,
 * so a derived file need only supply the storage. Loading clears the old contents first and then
 * appends, so a failed load does not bring them back. In CFileMem the used length never exceeds
 * the capacity, and Write alone enlarges an existing block.
 */
#include "foundation/io/file_mem.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"

#include <zlib.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

CRTTI CFileBase::ms_rtti("CFileBase", sizeof(CFileBase), &CBaseObject::ms_rtti);
CRTTI CFileMem::ms_rtti("CFileMem", sizeof(CFileMem), &CFileBase::ms_rtti);

int CFileBase::GetCompressed(uint8_t** data, size_t* compressed_size, size_t* uncompressed_size)
{
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    // Opens an access that every return below must end with ReleaseData.
    GetData(&bytes, &length);
    *data = nullptr;
    *compressed_size = *uncompressed_size = 0;
    if (length == 0) {
        ReleaseData();
        return 1;
    }
    // compressBound gives the worst-case size, so compress has room even for data that does not
    // shrink. compress then overwrites scratch_size with the real length, and only that much is
    // copied to the caller's block.
    uLongf scratch_size = compressBound(uLong(length));
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[scratch_size]);
    if (compress(scratch.get(), &scratch_size, bytes, uLong(length)) != Z_OK) {
        AssertFailed("common/io/file_base", __LINE__);
        ReleaseData();
        return 0;
    }
    *data = new uint8_t[scratch_size];
    memcpy(*data, scratch.get(), scratch_size);
    *compressed_size = scratch_size;
    *uncompressed_size = length;
    ReleaseData();
    return 1;
}

int CFileBase::SetCompressed(const uint8_t* data, size_t compressed_size, size_t uncompressed_size)
{
    Clear();
    if (uncompressed_size == 0)
        return 1;
    std::unique_ptr<uint8_t[]> block(new uint8_t[uncompressed_size]);
    uLongf length = uLongf(uncompressed_size);
    // length goes in as the room available and comes back as the bytes produced. Data that
    // inflates to more than uncompressed_size makes uncompress fail, and data that gives less is
    // caught by the comparison.
    if (uncompress(block.get(), &length, data, uLong(compressed_size)) != Z_OK || length != uncompressed_size)
        return 0;
    return Write(block.get(), length) == length;
}

bool CFileBase::WriteObject(COStream* stream, void* context)
{
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!stream->WriteInt(1) || !CBaseObject::WriteObject(stream, context))
        return false;
    GetData(&bytes, &length);
    // The length goes first because ReadObject needs it to know how many bytes to take.
    bool ok = stream->WriteInt(int32_t(length)) && stream->WriteBytes(bytes, int(length));
    ReleaseData();
    return ok;
}

bool CFileBase::ReadObject(CIStream* stream, void* context)
{
    Clear();
    CToken token = stream->NextToken();
    // Clear releases the token's text; the kind and value are still read afterwards.
    token.Clear();
    if (token.kind != TK_INTEGER || !CBaseObject::ReadObject(stream, context))
        return false;
    token = stream->NextToken();
    token.Clear();
    if (token.kind != TK_INTEGER || token.value.i < 0)
        return false;
    // In chunks, so that a length read from a broken stream allocates no more than the stream holds.
    uint8_t chunk[4096];
    for (int32_t left = token.value.i; left > 0;) {
        int take = left < int32_t(sizeof(chunk)) ? left : int32_t(sizeof(chunk));
        if (!stream->Read(chunk, take) || Write(chunk, size_t(take)) != size_t(take))
            return false;
        left -= take;
    }
    return true;
}

int CFileMem::Clear()
{
    delete[] m_data;
    m_data = nullptr;
    m_capacity = m_used = 0;
    return 1;
}

size_t CFileMem::Write(const void* data, size_t size, size_t count)
{
    // Rejects a product that would wrap round to a small number; testing count first avoids
    // dividing by zero.
    if (count && size > SIZE_MAX / count)
        return 0;
    return Write(data, size * count);
}

size_t CFileMem::Write(const void* data, size_t length)
{
    if (length == 0)
        return 0;
    if (!m_data) {
        m_data = new uint8_t[kFirstCapacity];
        m_capacity = kFirstCapacity;
    }
    // Doubling is tried first. For 100000 bytes into an empty file, 65536 is too small, so the
    // estimate 0 + 133300 is taken. The last test makes sure the block holds the used bytes plus
    // the new ones.
    if (m_capacity - m_used < length) {
        size_t capacity = m_capacity * 2;
        if (capacity < m_used + length)
            capacity = m_used + size_t(std::lround(double(length) * 1.333));
        if (capacity < m_used + length)
            capacity = m_used + length;
        uint8_t* block = new uint8_t[capacity];
        memcpy(block, m_data, m_used);
        // The old block goes before the new bytes are copied, so data must not point into this
        // file.
        delete[] m_data;
        m_data = block;
        m_capacity = capacity;
    }
    memcpy(m_data + m_used, data, length);
    m_used += length;
    return length;
}

int CFileMem::Printf(const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        return -1;
    // vsnprintf reports the length the whole text would have had, strlen what fitted. For 5000
    // characters, 4095 are appended and the result is still -1.
    size_t stored = strlen(buffer);
    if (Write(buffer, stored) != stored || stored != size_t(length))
        return -1;
    return length;
}

// Hands out the live block, not a copy: the pointer lasts until Clear or a Write that grows the
// block.
int CFileMem::GetData(const uint8_t** data, size_t* length)
{
    *data = m_data;
    *length = m_used;
    return 1;
}

CFileBase* CFileMem::Clone()
{
    CFileMem* copy = new CFileMem;
    if (m_used) {
        // The copy gets no spare room, so its first non-empty Write reallocates. An empty file's
        // copy stays without a block.
        copy->m_data = new uint8_t[m_used];
        memcpy(copy->m_data, m_data, m_used);
        copy->m_capacity = copy->m_used = m_used;
    }
    return copy;
}
