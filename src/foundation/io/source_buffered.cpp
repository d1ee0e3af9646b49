#include "foundation/io/source_buffered.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CSourceBuffered::CSourceBuffered()
{
    ResetBuffer(true);
}

uint8_t* CSourceBuffered::Block()
{
    if (!m_storage) {
        const size_t wanted = WantedBlockSize();
        m_block_size = wanted < size_t(kSmallestBlock) ? size_t(kSmallestBlock)
                       : wanted > size_t(kBufferSize)  ? size_t(kBufferSize)
                                                       : wanted;
        m_storage.reset(new uint8_t[kPushBackSize + m_block_size]);
        m_begin = m_storage.get();
        m_next = m_limit = m_storage.get() + kPushBackSize;
    }
    return m_storage.get() + kPushBackSize;
}

void CSourceBuffered::ResetBuffer(bool lines)
{
    // Nothing readable: the next read fills the block (null pointers until there is one).
    m_next = m_limit = m_storage ? Block() : nullptr;
    m_past_end = false;
    if (lines)
        m_lines = 0;
}

void CSourceBuffered::ReleaseBlock()
{
    m_storage.reset();
    ResetBuffer(true);
}

int CSourceBuffered::Refill()
{
    uint8_t* block = Block();
    size_t got = Fill(block, m_block_size);
    if (got == 0) {
        // The end: an UngetCh of it balances out, and the next GetCh meets
        // the end again (never bytes of an old block).
        m_past_end = true;
        return -1;
    }
    m_next = Block();
    m_limit = Block() + got;
    m_past_end = false;
    return 0;
}

int CSourceBuffered::GetCh()
{
    if (m_next >= m_limit && Refill() < 0)
        return -1;
    const int ch = *m_next++;
    if (ch == '\n')
        ++m_lines;
    return ch;
}

int CSourceBuffered::Read(uint8_t* buffer, int length)
{
    int done = 0;
    while (done < length) {
        if (m_next >= m_limit && Refill() < 0)
            break;
        int take = int(m_limit - m_next);
        if (take > length - done)
            take = length - done;
        memcpy(buffer + done, m_next, size_t(take));
        m_next += take;
        done += take;
    }
    return done;
}

void CSourceBuffered::UngetCh(int ch)
{
    if (ch == '\n')
        --m_lines;
    if (m_past_end) {
        m_past_end = false;
        return;
    }
    Block();
    // Inside the block the byte there is read again.
    if (m_next > Block()) {
        --m_next;
        return;
    }
    if (m_next <= m_storage.get()) {
        fputs("ungetch overflow\n", stderr);
        exit(-1);
    }
    uint8_t* at = Block() - (Block() - m_next) - 1;
    *at = uint8_t(ch);
    m_next = at;
}
