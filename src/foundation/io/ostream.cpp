/*
 * Writes values either as text or as a kind byte with a little-endian payload, as m_binarized
 * selects. The typed writers encode their value directly, while a binarized Printf formats text,
 * lexes it through m_text_source with the current lexer and writes the resulting tokens. All
 * output ends in the virtual PutBytes, which leads to the disk file, the LZW encoder or the memory
 * file. Close also deletes the text source, so binarized Printf calls are refused after it.
 */
#include "foundation/io/ostream.h"

#include "foundation/io/byte_order.h"
#include "foundation/io/lexer.h"
#include "foundation/kernel/assert.h"
#include "foundation/strings/format_args.h"

#include <cstdlib>

namespace {

// Whether the text lexer, which converts numbers with strtod, reads the text back as the value.
bool ReadsBackAs(const char* text, double value) { return std::strtod(text, nullptr) == value; }

// The text form of a double that the text lexer reads back as the same
// value, without the line break.
void FormatDouble(double value, char* text, size_t size)
{
    // "%f" as long as it keeps the value and stays short; else the shortest
    // exponent form that keeps it ("%f" writes 1e300 with 301 digits, more
    // than a lexer symbol holds, and every value under 5e-7 as 0).
    int length = snprintf(text, size, "%f", value);
    // 0.5 gives 0.500000 and is kept. 0.1234567 gives 0.123457, which reads back as another value,
    // so the loop below takes over. The size test rejects text that was cut off.
    if (length > 0 && size_t(length) < size && ReadsBackAs(text, value))
        return;
    // Fifteen digits often suffice, and seventeen identify every finite double, so a finite value
    // finds its form by the last round.
    for (int digits = 15; digits <= 17; ++digits) {
        snprintf(text, size, "%.*g", digits, value);
        if (ReadsBackAs(text, value))
            return;
    }
}

}  // namespace

COStream::COStream() : m_text_source(new CSourceMem) {}

COStream::~COStream() { delete m_text_source; }

int COStream::Open(const char* path, int binarized, CLexer* lexer)
{
    if (!path)
        return 0;
    if (!m_file.Open(path, binarized ? "w+b" : "w+"))
        return 0;
    m_binarized = binarized;
    // The text form never lexes its output, so the lexer argument is ignored there.
    if (binarized)
        m_lexer = lexer;
    m_path = path;
    return 1;
}

int COStream::Close()
{
    const bool written = m_file.Close();
    delete m_text_source;
    m_text_source = nullptr;
    m_path.clear();
    return written ? 1 : 0;
}

int COStream::PutBytes(const void* data, size_t length)
{
    return m_file.Write(data, 1, length) == length;
}

int COStream::PutKind(int kind)
{
    uint8_t byte = uint8_t(kind);
    return PutBytes(&byte, 1);
}

int COStream::PutTextToken(int kind, const char* text)
{
    size_t length = text ? strlen(text) : 0;
    // Checked before the head is written, so a refused text leaves no partial token in the stream.
    // A null text becomes a token of length 0.
    if (length > 65535)
        return 0;
    uint8_t head[3] = {uint8_t(kind)};
    // The text "ab" is stored as the kind byte, 02 00 and then the two characters, without a
    // terminator.
    StoreU16(head + 1, uint16_t(length));
    return PutBytes(head, 3) && PutBytes(text, length);
}

int COStream::VPrintf(const char* format, va_list args)
{
    char buffer[kFormatSize];
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    if (length < 0)
        return 0;
    // strlen is used because length counts the untruncated text and can exceed the buffer, which
    // keeps 2047 characters at most.
    if (!m_binarized)
        return PutBytes(buffer, strlen(buffer));
    if (!m_lexer || !m_text_source || !m_text_source->SetText(buffer))
        return 0;
    // The lexer is borrowed and may be reading another source, so its source is remembered and put
    // back after the loop.
    CSource* previous = m_lexer->GetSource();
    if (!m_lexer->SetSource(m_text_source))
        return 0;
    int ok = 1;
    // With a lexer that reads words and integers, "size 3" becomes 7 bytes for the identifier and
    // 5 for the integer.
    for (CToken token = m_lexer->NextToken(); token.kind != TK_EOF; token = m_lexer->NextToken()) {
        uint8_t bytes[5] = {token.kind};
        switch (token.kind) {
        case TK_INTEGER:
            StoreU32(bytes + 1, uint32_t(token.value.i));
            ok = PutBytes(bytes, 5);
            break;
        case TK_REAL:
            // Reals from formatted text are narrowed to 4 bytes; WriteDouble is the call that
            // stores all 8.
            StoreF32(bytes + 1, float(token.value.d));
            ok = PutBytes(bytes, 5);
            break;
        case TK_STRING:
        case TK_IDENTIFIER:
            ok = PutTextToken(token.kind, token.text);
            break;
        default:
            ok = PutKind(token.kind);
            break;
        }
        // Freed before the test of ok, so that leaving the loop on a failed write does not leak
        // the text.
        token.Clear();
        if (!ok)
            break;
    }
    m_text_source->Close();
    m_lexer->SetSource(previous);
    return ok;
}

int COStream::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = VPrintf(format, args);
    va_end(args);
    return result;
}

int COStream::WriteString(const char* text)
{
    if (m_binarized)
        return PutTextToken(TK_STRING, text);
    if (!m_string_escapes)
        return PutText("\"") && PutText(text ? text : "") && PutText("\"\n");
    const std::string quoted = "\"" + EscapedStringText(text) + "\"\n";
    return PutBytes(quoted.data(), quoted.size());
}

std::string EscapedStringText(const char* text)
{
    // Only what the text lexer would take for an escape or an end is escaped: a quote, and a
    // backslash before a quote, a backslash or the end. Every other text is written as it is.
    std::string escaped;
    for (const char* p = text ? text : ""; *p; ++p) {
        // Looking one character ahead is within bounds, as p[1] is at worst the terminator. For
        // example a\b stays as it is, while a\"b becomes a\\\"b: the backslash is escaped because
        // a quote follows, then the quote itself.
        if (*p == '"' || (*p == '\\' && (p[1] == '"' || p[1] == '\\' || p[1] == 0)))
            escaped += '\\';
        escaped += *p;
    }
    return escaped;
}

void COStream::WriteStringF(const char* format, ...)
{
    char buffer[kFormatSize];
    CV_FORMAT_ARGS(buffer, format);
    // Passing the result to WriteString gives it the same quoting, escapes and length limit.
    WriteString(buffer);
}

int COStream::WriteIdentifier(const char* text)
{
    if (m_binarized)
        return PutTextToken(TK_IDENTIFIER, text);
    return PutText(text ? text : "") && PutText("\n");
}

void COStream::WriteIdentifierF(const char* format, ...)
{
    char buffer[kFormatSize];
    CV_FORMAT_ARGS(buffer, format);
    WriteIdentifier(buffer);
}

int COStream::WriteInt(int32_t value)
{
    if (m_binarized) {
        uint8_t bytes[5] = {TK_INTEGER};
        // The value 258 is stored as 02 01 00 00 after the kind byte.
        StoreU32(bytes + 1, uint32_t(value));
        return PutBytes(bytes, 5);
    }
    char text[16];
    snprintf(text, sizeof(text), "%d\n", value);
    return PutText(text);
}

int COStream::WriteFloat(float value)
{
    if (m_binarized) {
        uint8_t bytes[5] = {TK_REAL};
        StoreF32(bytes + 1, value);
        return PutBytes(bytes, 5);
    }
    char text[400];
    // Ten fixed decimals: 0.25 becomes 0.2500000000. The largest float has 39 digits before the
    // point, so the buffer is ample.
    snprintf(text, sizeof(text), "%10.10f\n", double(value));
    return PutText(text);
}

int COStream::WriteDouble(double value)
{
    if (m_binarized) {
        uint8_t bytes[9] = {TK_REALD};
        StoreF64(bytes + 1, value);
        return PutBytes(bytes, 9);
    }
    char text[64];
    FormatDouble(value, text, sizeof(text));
    return PutText(text) && PutText("\n");
}

int COStream::WriteBytes(const void* bytes, int length)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    if (m_binarized)
        return length <= 0 || PutBytes(data, size_t(length));
    std::string text;
    // Three characters per byte, a break for every 20 bytes and the closing break: 41 bytes
    // reserve 127 characters and use 126.
    text.reserve(size_t(length > 0 ? length : 0) * 3 + length / 20 + 2);
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 15];
        text += ' ';
        // Breaks follow indices 20, 40 and so on. A length of 21 therefore ends in two line
        // breaks, this one and the closing one.
        if (i > 0 && i % 20 == 0)
            text += '\n';
    }
    text += '\n';
    PutBytes(text.data(), text.size());
    return 1;
}

int COStream::Reserved()
{
    AssertFailed("common/io/ostream", __LINE__);
    return 0;
}

// Goes through Printf, so the binarized form needs a current lexer that knows the brace; without a
// lexer nothing is written.
void COStream::BeginBlock() { Printf("{\n"); }

void COStream::EndBlock() { Printf("}\n"); }

long COStream::Tell() { return m_file.Tell(); }

int COStream::Seek(long offset)
{
    // Binarized numbers have a fixed size, so one can be overwritten in place, such as the 5 bytes
    // of WriteInt. Text numbers vary in width.
    return m_binarized && m_file.Seek(offset, 0);
}

void COStream::PushLexer(CLexer* lexer)
{
    // Only the pointer is stacked, unlike in CIStream: VPrintf switches the lexer's source for the
    // length of one call.
    m_lexers.push_back(m_lexer);
    m_lexer = lexer;
}

void COStream::PopLexer()
{
    if (m_lexers.empty())
        return;
    m_lexer = m_lexers.back();
    m_lexers.pop_back();
}

int COStreamLZW::Open(const char* path, int binarized, CLexer* lexer)
{
    if (!path || !m_encoder.Open(path))
        return 0;
    m_open = true;
    m_binarized = binarized;
    m_lexer = lexer;
    m_path = path;
    return 1;
}

int COStreamLZW::Close()
{
    // The destructor closes again after an explicit Close, and m_open keeps the encoder from being
    // closed twice. It also makes later writes fail.
    const int encoded = m_open ? m_encoder.Close() : 1;
    m_open = false;
    // Kept apart from the encoder's result so that the base class is closed even when the encoder
    // failed.
    const int closed = COStream::Close();
    return encoded && closed ? 1 : 0;
}

int COStreamLZW::PutBytes(const void* data, size_t length)
{
    if (!m_open)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Nothing is learned from Encode here, so 1 means only that the stream was open; the result of
    // Close covers the encoder.
    for (size_t i = 0; i < length; ++i)
        m_encoder.Encode(bytes[i]);
    return 1;
}

long COStreamLZW::Tell()
{
    AssertFailed("common/io/ostream_lzw", __LINE__);
    return -1;
}

int COStreamLZW::Seek(long)
{
    AssertFailed("common/io/ostream_lzw", __LINE__);
    return 0;
}

int COStreamMem::SetMode(int binarized, CLexer* lexer)
{
    m_binarized = binarized;
    // In the text form the current lexer stays as it was.
    if (binarized)
        m_lexer = lexer;
    return 1;
}

int COStreamMem::Close()
{
    // Discards everything written, so the contents must be taken from GetFile before closing.
    m_mem.Clear();
    return COStream::Close();
}

int COStreamMem::Seek(long)
{
    AssertFailed("common/io/ostream_mem", __LINE__);
    return 0;
}

int COStreamMem::PutBytes(const void* data, size_t length)
{
    return length == 0 || m_mem.Write(data, length) == length;
}
