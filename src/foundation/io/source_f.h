// A character source over a file of a file system. Members of archives come
// as stored: a source opened as text drops their carriage returns itself, as
// each block comes in. Pushed-back characters go on a stack of their own (no
// fixed limit), which is read before the block. Each file opened gets a block
// no larger than it needs; closing frees the block.
#pragma once
#include "foundation/filesystem/file_system.h"
#include "foundation/io/source_buffered.h"

#include <vector>

class CSourceF : public CSourceBuffered {
public:
    explicit CSourceF(CFileSystem* fs) : m_fs(fs) {}
    ~CSourceF() override { Close(); }

    // Opens through the file system with "rb" or "rt" → 1, or 0 when the file
    // system has no such file.
    int Open(const char* path, int binary) override;
    void Close() override;
    // Rewinds the file; the push-back stack is emptied.
    int Rewind() override;
    int GetCh() override;
    // Binary: the bytes as they come. Text: the hexadecimal pairs, each
    // followed by a blank, that the text form of an output stream writes for
    // raw bytes; a line break may stand before a pair.
    int Read(uint8_t* buffer, int length) override;
    void UngetCh(int ch) override;

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override;
    // Room for the whole file when it is smaller than a full block.
    size_t WantedBlockSize() override;

private:
    CFileSystem* m_fs;
    FSHandle m_file = nullptr;
    std::vector<int> m_pushed;
    const uint8_t* m_block_limit = nullptr;  // the block's end while the stack hides the block
    bool m_drop_cr = false;
    bool m_binary = false;
};
