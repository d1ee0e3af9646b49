// The common part of the sources that read their input in 128 KB blocks:
// the block, the read position (which may go into the push-back area of 8
// bytes that lies just before the block) and the line counter. The block is
// the current block of CSource, so lexers read it without virtual calls. It
// is allocated at the first read or push-back, so that a source whose file
// turns out to be missing costs no block, and no larger than the source says
// its input needs (a small file gets a small block).
#pragma once
#include "foundation/io/source.h"

#include <cstddef>
#include <memory>

class CSourceBuffered : public CSource {
public:
    static const int kBufferSize = 131072;
    static const int kPushBackSize = 8;

    CSourceBuffered();

    int GetCh() override;
    // Bytes, pushed-back ones first.
    int Read(uint8_t* buffer, int length) override;
    // A push-back beyond the 8-byte area ends the program.
    void UngetCh(int ch) override;
    int GetLine() override { return m_lines + 1; }

protected:
    // Reads up to `capacity` bytes of input → the number read (0 at the end).
    virtual size_t Fill(uint8_t* buffer, size_t capacity) = 0;
    // Forgets the block and the push-back; with `lines`, the line counter too.
    void ResetBuffer(bool lines);
    // As ResetBuffer(true), and frees the block, so that the next one is sized anew.
    void ReleaseBlock();
    // The block size the input needs, asked when the block is made: at most kBufferSize, at
    // least kSmallestBlock.
    virtual size_t WantedBlockSize() { return kBufferSize; }
    static const int kSmallestBlock = 4096;

    // The block, allocated on first use.
    uint8_t* Block();

private:
    int Refill();

    std::unique_ptr<uint8_t[]> m_storage; // push-back area, then the block
    size_t m_block_size = 0;              // the block's size once made
    bool m_past_end = false;              // the end was read (and not given back)
};
