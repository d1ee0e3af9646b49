// A character source over an LZW-compressed disk file; the bytes come as
// they were before compression (carriage returns kept).
#pragma once
#include "foundation/compress/lzw_codec.h"
#include "foundation/io/source_buffered.h"

class CSourceLZW : public CSourceBuffered {
public:
    ~CSourceLZW() override { Close(); }
    // Opens the compressed file ("rb"); the binary flag is not used.
    int Open(const char* path, int binary) override;
    // Closes and deletes the decoder.
    void Close() override;
    // Restarts the decoder.
    int Rewind() override;
    // Not supported: 0.
    int Seek(long) override { return 0; }

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override;

private:
    CLzwCodec m_codec;
};
