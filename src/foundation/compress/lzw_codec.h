// The LZW codec of the compressed token streams: 8-bit bytes, codes of 9 to
// 12 bits written most significant bit first, no header and no clear or end
// code; both sides reset their dictionary at the same point.
#pragma once
#include "foundation/filesystem/host_file.h"

#include <cstdint>
#include <memory>
#include <string>

// Compresses bytes into a file.
class LzwEncoder {
public:
    // Opens the output (mode "w+b") and builds the first dictionary → 1 or 0.
    int Open(const char* path);
    // Takes one input byte.
    void Encode(int byte);
    // Writes the pending code and the last partial byte, closes the file → 1 when every byte
    // reached it, 0 when a write, the flush or the close failed.
    int Close();

private:
    struct t_node {
        uint8_t value;
        int16_t first_child;
        int16_t next_sibling;
    };
    static const int kDictionarySize = 4096;

    void ResetDictionary();
    void PutCode(int code);

    CHostFile m_file;
    bool m_first_byte = true;
    uint32_t m_input_count = 0;
    uint32_t m_bits = 0;
    int m_bit_count = 0;
    int m_next_code = 256;
    int m_width = 9;
    int m_current = 0;
    std::unique_ptr<t_node[]> m_nodes; // the node of code c is m_nodes[c]
};

// Expands a file that LzwEncoder wrote, one byte at a time. A corrupt stream
// ends the data early and is reported on the standard error stream.
class LzwDecoder {
public:
    // Opens the input (mode "rb") and builds the first table → 1 or 0.
    int Open(const char* path);
    // The next byte 0-255, or -1 at the end (on every later call too).
    int GetByte();
    // Back to the first byte of the file → 1 or 0.
    int Restart();
    void Close();
    // Bytes handed out since Open or Restart.
    uint32_t GetByteCount() const { return m_byte_count; }

private:
    struct t_entry {
        uint8_t value;
        int16_t prefix; // -1 for the single-byte entries
    };
    static const int kDictionarySize = 4096;

    void ResetTable();
    int NextInputByte();
    bool ReadCode(int& code);
    // Writes the expansion of `code` (then `extra` when not negative) into
    // the queue; false when the table is broken.
    bool Expand(int code, int extra);
    void Corrupt(const char* why);

    CHostFile m_file;
    std::string m_path;
    bool m_first_code = true;
    bool m_finished = false;
    uint32_t m_bits = 0;
    int m_bit_count = 0;
    int m_next_code = 256;
    int m_width = 9;
    int m_prev_code = 0;
    uint8_t m_first_byte = 0; // first byte of the last expansion
    uint32_t m_byte_count = 0;
    std::unique_ptr<t_entry[]> m_table;
    // Input block and the output queue. One expansion is at most the
    // dictionary size long, and the queue is refilled only when empty, so it
    // can never overflow.
    uint8_t m_input[4096];
    size_t m_input_pos = 0, m_input_len = 0;
    uint8_t m_queue[kDictionarySize];
    int m_queue_read = 0, m_queue_end = 0;
};

// Holder of the decoder a compressed source reads through.
class CLzwCodec {
public:
    // Makes the decoder and opens the path for reading → 1 or 0.
    int Open(const char* path);
    LzwDecoder* GetDecoder() { return m_decoder.get(); }
    // Closes and deletes the decoder.
    void CloseDecoder();

private:
    std::unique_ptr<LzwDecoder> m_decoder;
};
