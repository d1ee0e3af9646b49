#include "foundation/io/source_f.h"

int CSourceF::Open(const char* path, int binary)
{
    Close();
    if (!m_fs || !path)
        return 0;
    m_file = m_fs->Open(path, binary ? "rb" : "rt");
    if (!m_file)
        return 0;
    m_binary = binary != 0;
    m_drop_cr = m_fs->IsBinary(m_file) && !m_binary;
    return 1;
}

void CSourceF::Close()
{
    if (m_file)
        m_fs->Close(m_file);
    m_file = nullptr;
    m_pushed.clear();
    ReleaseBlock();
}

size_t CSourceF::WantedBlockSize()
{
    // One byte more than the file, so that the first fill takes all of it.
    const long size = m_file ? m_fs->Size(m_file) : -1;
    return size >= 0 && size < kBufferSize ? size_t(size) + 1 : size_t(kBufferSize);
}

int CSourceF::Rewind()
{
    if (!m_file || !m_fs->Rewind(m_file))
        return 0;
    m_pushed.clear();
    ResetBuffer(true);
    return 1;
}

void CSourceF::UngetCh(int ch)
{
    // While the stack holds characters the block is hidden, so that every
    // read comes here first.
    if (m_pushed.empty()) {
        m_block_limit = m_limit;
        m_limit = m_next;
    }
    m_pushed.push_back(ch);
}

int CSourceF::GetCh()
{
    if (m_pushed.empty())
        return CSourceBuffered::GetCh();
    int ch = m_pushed.back();
    m_pushed.pop_back();
    if (m_pushed.empty())
        m_limit = m_block_limit;
    return ch;
}

int CSourceF::Read(uint8_t* buffer, int length)
{
    if (m_binary) {
        int done = 0;
        while (done < length && !m_pushed.empty())
            buffer[done++] = uint8_t(GetCh());
        return done + CSourceBuffered::Read(buffer + done, length - done);
    }
    return ReadHexBytes(this, buffer, length);
}

size_t CSourceF::Fill(uint8_t* buffer, size_t capacity)
{
    if (!m_file)
        return 0;
    for (;;) {
        size_t got = m_fs->Read(buffer, 1, capacity, m_file);
        if (!m_drop_cr || got == 0)
            return got;
        size_t kept = 0;
        for (size_t i = 0; i < got; ++i) {
            if (buffer[i] != '\r')
                buffer[kept++] = buffer[i];
        }
        // A block of carriage returns only: read on.
        if (kept)
            return kept;
    }
}
