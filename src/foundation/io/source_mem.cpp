/*
 * Serves characters from a copy held in memory. Open, SetText and SetData each close the old
 * content, copy the new bytes and attach them as the current block, which GetCh and the inherited
 * NextChar then walk through. The block pointers only refer to the vector or the inline area, so a
 * change of storage needs a new Attach.
 */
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

void CSourceMem::Attach(const uint8_t* data, size_t count)
{
    m_begin = m_next = data;
    m_limit = data + count;
    m_past_end = false;
    m_lines = 0;
}

int CSourceMem::Open(const char* text, int flag)
{
    Close();
    if (!text)
        return 0;
    size_t length = strlen(text);
    m_block.resize(length);
    // Sized for the worst case first, then cut to what was kept: "a\r\nb" takes 4 bytes, then 3.
    m_block.resize(CopyWithoutCr(text, length, m_block.data()));
    Attach(m_block.data(), m_block.size());
    m_flag = flag;
    return 1;
}

void CSourceMem::Close()
{
    m_block.clear();
    m_block.shrink_to_fit();
    Attach(nullptr, 0);
}

int CSourceMem::Rewind()
{
    Attach(m_begin, size_t(m_limit - m_begin));
    return 1;
}

int CSourceMem::SetText(const char* text)
{
    if (!text)
        return 0;
    size_t length = strlen(text);
    // Measured with the carriage returns still in, so 4096 characters are refused even if fewer
    // would remain.
    if (length >= size_t(kInlineSize))
        return 0;
    // Closing only after the checks leaves the old content readable when a text is refused.
    Close();
    Attach(m_inline, CopyWithoutCr(text, length, m_inline));
    return 1;
}

void CSourceMem::SetData(const void* bytes, size_t length)
{
    Close();
    m_block.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    Attach(m_block.data(), length);
}

int CSourceMem::GetCh()
{
    if (m_next >= m_limit) {
        // Past the end, so that an UngetCh of the end balances out.
        m_past_end = true;
        return -1;
    }
    const int ch = *m_next++;
    if (ch == '\n')
        ++m_lines;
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
    // Reading the end moved no position, so giving it back only clears the mark; a step back would
    // repeat the last character.
    if (m_past_end)
        m_past_end = false;
    else if (m_next > m_begin)
        --m_next;
    if (ch == '\n')
        --m_lines;
}
