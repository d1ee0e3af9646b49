// A character source over a text or byte block in memory. Short texts live
// in an inline area of 4096 bytes; longer blocks in a block of its own.
#pragma once
#include "foundation/io/source.h"

#include <cstddef>
#include <vector>

class CSourceMem : public CSource {
public:
    static const int kInlineSize = 4096;

    // Copies the text without its carriage returns; the flag is kept.
    int Open(const char* text, int flag) override;
    // Frees an own block; count, position and line counter to 0.
    void Close() override;
    int Rewind() override;
    int GetCh() override;
    // GetCh until the end.
    int Read(uint8_t* buffer, int length) override;
    void UngetCh(int ch) override;
    // The line counter plus 1: the first line is line 1, as in the file sources.
    int GetLine() override { return m_lines + 1; }

    // Copies a text of at most 4095 characters into the inline area without
    // its carriage returns → 1; a longer text is refused with 0.
    int SetText(const char* text);
    // Copies exactly `length` bytes (carriage returns kept).
    void SetData(const void* bytes, size_t length);
    int GetFlag() const { return m_flag; }

private:
    // Makes the bytes the current block, read from their start.
    void Attach(const uint8_t* data, size_t count);

    bool m_past_end = false;  // the end was read (and not given back)
    int m_flag = 0;
    std::vector<uint8_t> m_block;
    uint8_t m_inline[kInlineSize];
};
