// Character sources: the bytes of one input handed out one at a time or in
// blocks, with line counting and push-back. Every token stream reads through
// one, and the lexers see only this interface.
#pragma once
#include "foundation/object/base_object.h"

#include <cstdint>

class CSource : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CSource() = default;
    CSource(const CSource&) = delete;
    CSource& operator=(const CSource&) = delete;
    virtual ~CSource() = default;

    // Opens the input → 1, or 0 (the source stays closed).
    virtual int Open(const char* path, int binary) = 0;
    // Releases the input and resets the counters.
    virtual void Close() {}
    // Back to the first byte, counters reset → 1, or 0 when not supported.
    virtual int Rewind() { return 0; }
    // The next character 0-255, or -1 at the end (on every later call too).
    virtual int GetCh() = 0;
    // Up to `length` bytes into the buffer → the number stored.
    virtual int Read(uint8_t* buffer, int length) = 0;
    // To a byte offset from the start → 1, or 0 when not supported (calling
    // it on such a source is a broken expectation).
    virtual int Seek(long offset);
    virtual int GetU8() { return GetCh(); }
    // Little-endian; an end (-1) is mixed into the value unchanged.
    virtual int GetU16();
    virtual int32_t GetU32();
    // Pushes a character back so that the next GetCh returns it.
    virtual void UngetCh(int ch) = 0;
    // The current line number.
    virtual int GetLine() = 0;

    // GetCh and UngetCh for lexers, without a virtual call while the source's
    // current block lasts: the characters come straight from it, and giving
    // back the character just read steps back in it. Past the block, for a
    // character the block does not hold and for a newline (whose line
    // counting is each source's own) they call GetCh and UngetCh.
    int NextChar()
    {
        if (m_next < m_limit) {
            const int ch = *m_next++;
            m_lines += ch == '\n';
            return ch;
        }
        return GetCh();
    }
    void PutBackChar(int ch)
    {
        if (ch != '\n' && m_next > m_begin && m_next[-1] == ch) {
            --m_next;
            return;
        }
        UngetCh(ch);
    }

protected:
    // The current block that sources read from: m_next is the next character,
    // m_limit the end of what is readable, m_begin the first byte that may be
    // stepped back to. A source that has no such block leaves all three null.
    const uint8_t* m_begin = nullptr;
    const uint8_t* m_next = nullptr;
    const uint8_t* m_limit = nullptr;
    int m_lines = 0;  // newlines read: the line counter of the sources
};

// Reads up to `length` bytes in the text form that an output stream writes for raw bytes: each
// byte a hexadecimal pair (either case) followed by a blank, a line break allowed before a pair
// → the number of bytes stored; a character that is no hexadecimal digit or a missing blank ends
// the read.
int ReadHexBytes(CSource* source, uint8_t* buffer, int length);
