/*
 * Feeds the block buffer from a host file; each successful move of the file position drops the
 * block, or its old bytes would still be read.
 */
#include "foundation/io/source_disk.h"

int CSourceDisk::Open(const char* path, int binary)
{
    Close();
    return path && m_file.Open(path, binary ? "rb" : "rt") ? 1 : 0;
}

void CSourceDisk::Close()
{
    m_file.Close();
    ResetBuffer(true);
}

int CSourceDisk::Rewind()
{
    if (!m_file.Seek(0, 0))
        return 0;
    ResetBuffer(true);
    return 1;
}

int CSourceDisk::Seek(long offset)
{
    if (!m_file.Seek(offset, 0))
        return 0;
    // The line counter keeps its value across the jump.
    ResetBuffer(false);
    return 1;
}

size_t CSourceDisk::Fill(uint8_t* buffer, size_t capacity)
{
    return m_file.Read(buffer, 1, capacity);
}
