/*
 * Compresses bytes into a file of variable-width LZW codes and expands such a file byte by byte.
 * The encoder extends its current match until the next byte is unknown, then writes the match's
 * code and adds match plus byte to its dictionary. The decoder rebuilds that dictionary from the
 * codes alone and hands out each expansion through a queue. Width changes and resets are not
 * marked in the stream, so both sides must keep their counting in step.
 */
#include "foundation/compress/lzw_codec.h"

#include "foundation/kernel/assert.h"

#include <cstdio>
#include <new>

// ---- encoder ----

int LzwEncoder::Open(const char* path)
{
    if (!m_file.Open(path, "w+b"))
        return 0;
    m_nodes.reset(new (std::nothrow) t_node[kDictionarySize]);
    CV_ASSERT(m_nodes != nullptr);
    for (int i = 0; i < 256; ++i)
        m_nodes[i].value = uint8_t(i);
    ResetDictionary();
    m_first_byte = true;
    m_input_count = 0;
    m_bits = 0;
    m_bit_count = 0;
    return 1;
}

void LzwEncoder::ResetDictionary()
{
    for (int i = 0; i < kDictionarySize; ++i)
        m_nodes[i].first_child = m_nodes[i].next_sibling = -1;
    m_next_code = 256;
    m_width = 9;
}

void LzwEncoder::PutCode(int code)
{
    // Fewer than 8 bits wait here between calls, so at most 19 are held. A first code 65 at width
    // 9 writes the byte 0x20 and keeps one bit, 1.
    m_bits = (m_bits << m_width) | uint32_t(code);
    m_bit_count += m_width;
    while (m_bit_count >= 8) {
        uint8_t byte = uint8_t(m_bits >> (m_bit_count - 8));
        m_file.Write(&byte, 1, 1);
        m_bit_count -= 8;
    }
    m_bits &= (1u << m_bit_count) - 1;
}

void LzwEncoder::Encode(int byte)
{
    if (!m_nodes)
        return;
    byte &= 0xFF;
    ++m_input_count;
    if (m_first_byte) {
        m_first_byte = false;
        m_current = byte;
        return;
    }
    int last = -1;
    // The children of a node form a sibling list, whose last member is remembered so that a new
    // node can be appended. For ABAB, code 256 becomes AB and the second AB is matched as 256.
    for (int child = m_nodes[m_current].first_child; child >= 0; child = m_nodes[child].next_sibling) {
        if (m_nodes[child].value == byte) {
            m_current = child;
            return;
        }
        last = child;
    }
    PutCode(m_current);
    t_node& added = m_nodes[m_next_code];
    added.value = uint8_t(byte);
    added.first_child = added.next_sibling = -1;
    if (last < 0)
        m_nodes[m_current].first_child = int16_t(m_next_code);
    else
        m_nodes[last].next_sibling = int16_t(m_next_code);
    ++m_next_code;
    if (m_next_code == (1 << m_width))
        ++m_width;
    // At 4096 the 12-bit codes are used up. The reset also undoes the step to width 13, and
    // m_current then takes a plain byte, which the emptied dictionary still holds.
    if (m_next_code >= kDictionarySize)
        ResetDictionary();
    m_current = byte;
}

int LzwEncoder::Close()
{
    if (m_nodes && m_input_count > 0) {
        PutCode(m_current);
        if (m_bit_count > 0) {
            // The last bits move to the top of the byte; at most 7 zeros follow, too few to be
            // read as a 9-bit code.
            uint8_t byte = uint8_t(m_bits << (8 - m_bit_count));
            m_file.Write(&byte, 1, 1);
        }
    }
    m_nodes.reset();
    m_input_count = 0;
    m_bit_count = 0;
    return m_file.Close() ? 1 : 0;
}

// ---- decoder ----

int LzwDecoder::Open(const char* path)
{
    Close();
    if (!m_file.Open(path, "rb"))
        return 0;
    m_path = path;
    return Restart();
}

int LzwDecoder::Restart()
{
    if (!m_file.IsOpen() || !m_file.Seek(0, 0))
        return 0;
    if (!m_table) {
        m_table.reset(new (std::nothrow) t_entry[kDictionarySize]);
        CV_ASSERT(m_table != nullptr);
        for (int i = 0; i < kDictionarySize; ++i)
            m_table[i] = {uint8_t(i & 0xFF), -1};
    }
    ResetTable();
    m_first_code = true;
    m_finished = false;
    m_bits = 0;
    m_bit_count = 0;
    m_input_pos = m_input_len = 0;
    m_queue_read = m_queue_end = 0;
    m_byte_count = 0;
    return 1;
}

void LzwDecoder::Close()
{
    m_file.Close();
    m_table.reset();
    m_finished = true;
    m_queue_read = m_queue_end = 0;
}

void LzwDecoder::ResetTable()
{
    for (int i = 256; i < kDictionarySize; ++i)
        m_table[i].prefix = -1;
    m_next_code = 256;
    m_width = 9;
}

int LzwDecoder::NextInputByte()
{
    if (m_input_pos == m_input_len) {
        m_input_len = m_file.Read(m_input, 1, sizeof(m_input));
        m_input_pos = 0;
        if (m_input_len == 0)
            return -1;
    }
    return m_input[m_input_pos++];
}

bool LzwDecoder::ReadCode(int& code)
{
    while (m_bit_count < m_width) {
        int byte = NextInputByte();
        if (byte < 0) {
            // The encoder pads its last byte with zeros; anything else is a
            // file cut short in the middle of a code.
            if ((m_bits & ((1u << m_bit_count) - 1)) != 0)
                Corrupt("truncated");
            return false;
        }
        m_bits = (m_bits << 8) | uint32_t(byte);
        m_bit_count += 8;
    }
    m_bit_count -= m_width;
    code = int(m_bits >> m_bit_count) & ((1 << m_width) - 1);
    m_bits &= (1u << m_bit_count) - 1;
    return true;
}

void LzwDecoder::Corrupt(const char* why)
{
    fprintf(stderr, "LZW: %s compressed data in \"%s\" after %u bytes\n", why, m_path.c_str(),
            unsigned(m_byte_count));
    m_finished = true;
}

bool LzwDecoder::Expand(int code, int extra)
{
    int length = extra >= 0 ? 1 : 0;
    for (int c = code; c >= 0; c = m_table[c].prefix) {
        // The limit keeps the queue from overflowing and ends a chain that loops.
        if (++length > kDictionarySize)
            return false;
    }
    // Prefix links run from the last byte to the first, so the queue is filled from its end.
    int at = length;
    if (extra >= 0)
        m_queue[--at] = uint8_t(extra);
    for (int c = code; c >= 0; c = m_table[c].prefix)
        m_queue[--at] = m_table[c].value;
    m_queue_read = 0;
    m_queue_end = length;
    m_first_byte = m_queue[0];
    return true;
}

int LzwDecoder::GetByte()
{
    while (m_queue_read == m_queue_end) {
        int code;
        if (m_finished || !m_table)
            return -1;
        if (!ReadCode(code)) {
            m_finished = true;
            continue;
        }
        if (m_first_code) {
            // With no entries added yet, at the start or after a reset, only a single-byte code
            // can occur.
            if (code > 255) {
                Corrupt("corrupt");
                continue;
            }
            m_first_code = false;
            Expand(code, -1);
            m_prev_code = code;
            continue;
        }
        // The encoder may use an entry at once: AAA gives 65, then 256 while m_next_code is still
        // 256. A higher code cannot exist yet.
        if (code > m_next_code) {
            Corrupt("corrupt");
            continue;
        }
        // A code equal to the next free one is the previous expansion
        // followed by its own first byte.
        bool ok = code < m_next_code ? Expand(code, -1) : Expand(m_prev_code, m_first_byte);
        if (!ok) {
            Corrupt("corrupt");
            continue;
        }
        // The encoder's entry for this code took its count to 4096. The decoder runs one entry
        // behind and has not added its own yet, so it stands at 4094.
        if (m_next_code == kDictionarySize - 2) {
            // The encoder has just reset: the next code starts afresh.
            ResetTable();
            m_first_code = true;
        } else {
            m_table[m_next_code].value = m_first_byte;
            m_table[m_next_code].prefix = int16_t(m_prev_code);
            ++m_next_code;
            // Being one entry behind, the decoder widens at 511, when the encoder stands at 512.
            if (m_next_code + 1 == (1 << m_width))
                ++m_width;
        }
        m_prev_code = code;
    }
    ++m_byte_count;
    return m_queue[m_queue_read++];
}

// ---- holder ----

int CLzwCodec::Open(const char* path)
{
    // A previous decoder is deleted here, so pointers from GetDecoder end with it, even if opening
    // then fails.
    m_decoder = std::make_unique<LzwDecoder>();
    if (!m_decoder->Open(path)) {
        m_decoder.reset();
        return 0;
    }
    return 1;
}

void CLzwCodec::CloseDecoder()
{
    m_decoder.reset();
}
