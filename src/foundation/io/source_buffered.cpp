#include "foundation/io/source_buffered.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CSourceBuffered::CSourceBuffered() : m_storage(new uint8_t[kPushBackSize + kBufferSize]) {}

void CSourceBuffered::ResetBuffer(bool lines)
{
    m_count = 0;
    m_filled = false;
    m_pos = 0;
    if (lines)
        m_line = 0;
}

int CSourceBuffered::Refill()
{
    size_t got = Fill(Block(), kBufferSize);
    if (got == 0) {
        // Step past the end, so that an UngetCh of the end balances out and
        // the next GetCh meets the end again (never bytes of an old block).
        m_pos = m_count + 1;
        return -1;
    }
    m_filled = true;
    m_count = int(got);
    m_pos = 0;
    return 0;
}

int CSourceBuffered::GetCh()
{
    int ch;
    if (m_pos < 0) {
        ch = Block()[m_pos++];
    } else {
        if (!m_filled || m_pos >= m_count) {
            if (Refill() < 0)
                return -1;
        }
        ch = Block()[m_pos++];
    }
    if (ch == '\n')
        ++m_line;
    return ch;
}

int CSourceBuffered::Read(uint8_t* buffer, int length)
{
    int done = 0;
    while (done < length) {
        if (m_pos < 0) {
            buffer[done++] = Block()[m_pos++];
            continue;
        }
        if (!m_filled || m_pos >= m_count) {
            if (Refill() < 0)
                break;
        }
        int take = m_count - m_pos;
        if (take > length - done)
            take = length - done;
        memcpy(buffer + done, Block() + m_pos, size_t(take));
        m_pos += take;
        done += take;
    }
    return done;
}

void CSourceBuffered::UngetCh(int ch)
{
    if (ch == '\n')
        --m_line;
    if (m_pos > 0) {
        --m_pos;
        return;
    }
    if (m_pos <= -kPushBackSize) {
        fputs("ungetch overflow\n", stderr);
        exit(-1);
    }
    Block()[--m_pos] = uint8_t(ch);
}
