#include "foundation/io/source_mem.h"

#include <cstring>

namespace {

// Copies the text without carriage returns → the number of bytes written.
size_t CopyWithoutCr(const char* text, size_t length, uint8_t* out)
{
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\r')
            out[n++] = uint8_t(text[i]);
    }
    return n;
}

} // namespace

int CSourceMem::Open(const char* text, int flag)
{
    Close();
    if (!text)
        return 0;
    size_t length = strlen(text);
    m_block.resize(length);
    m_block.resize(CopyWithoutCr(text, length, m_block.data()));
    m_data = m_block.data();
    m_count = m_block.size();
    m_flag = flag;
    return 1;
}

void CSourceMem::Close()
{
    m_block.clear();
    m_block.shrink_to_fit();
    m_data = nullptr;
    m_count = m_pos = 0;
    m_line = 0;
}

int CSourceMem::Rewind()
{
    m_pos = 0;
    m_line = 0;
    return 1;
}

int CSourceMem::SetText(const char* text)
{
    if (!text)
        return 0;
    size_t length = strlen(text);
    if (length >= size_t(kInlineSize))
        return 0;
    Close();
    m_count = CopyWithoutCr(text, length, m_inline);
    m_data = m_inline;
    return 1;
}

void CSourceMem::SetData(const void* bytes, size_t length)
{
    Close();
    m_block.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    m_data = m_block.data();
    m_count = length;
}

int CSourceMem::GetCh()
{
    if (m_pos >= m_count) {
        // Step past the end, so that an UngetCh of the end balances out.
        m_pos = m_count + 1;
        return -1;
    }
    int ch = m_data[m_pos++];
    if (ch == '\n')
        ++m_line;
    return ch;
}

int CSourceMem::Read(uint8_t* buffer, int length)
{
    int done = 0;
    int ch;
    while (done < length && (ch = GetCh()) >= 0)
        buffer[done++] = uint8_t(ch);
    return done;
}

void CSourceMem::UngetCh(int ch)
{
    if (m_pos > 0)
        --m_pos;
    if (ch == '\n')
        --m_line;
}
