/*
 * Formats printf-style 16-bit text into bounded buffers and converts 16-bit text to windows-1252
 * or UTF-8. FormatW parses each conversion into a t_conversion, then passes it to PutText,
 * PutInteger or PutNumber, which write through one CWideSink. Helpers that take arguments share
 * the list by reference, so arguments are consumed in the order of the format: a '*' width, a '*'
 * precision, then the value. Numbers are rendered by the C library as 8-bit text and widened.
 */
#include "foundation/strings/wide_text.h"

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace {

// Appends to a bounded 16-bit buffer; silently drops what does not fit.
class CWideSink {
public:
    CWideSink(char16_t* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    void Put(char16_t c)
    {
        // One place stays reserved for the terminator, so capacity 4 takes 3 characters. Adding 1
        // to the length, rather than subtracting it from the capacity, keeps capacity 0 from
        // wrapping around.
        if (m_length + 1 < m_capacity)
            m_buffer[m_length++] = c;
    }
    void PutRepeat(char16_t c, int count)
    {
        for (int i = 0; i < count; ++i)
            Put(c);
    }
    // Returns the characters stored, not the length the full text would have needed as snprintf
    // does. With capacity 0 the buffer is not touched.
    size_t Finish()
    {
        if (m_capacity > 0)
            m_buffer[m_length] = 0;
        return m_length;
    }

private:
    char16_t* m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
};

// A width or precision of -1 means none was given. The flags go to the C library as written, while
// PutText looks only at left.
struct t_conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    bool left = false;
    char length = 0;  // 'h' (short / 8-bit text), 'H' (char), 'l' (32-bit), 'L' (64-bit), 'z' (size)
};

// Reads a width or precision: digits or '*' (taken from the arguments).
int ReadNumber(const char16_t*& p, va_list& args)
{
    // A '*' argument may be negative: FormatW turns a negative width into left alignment, and a
    // negative precision counts as absent.
    if (*p == u'*') {
        ++p;
        return va_arg(args, int);
    }
    int value = 0;
    while (*p >= u'0' && *p <= u'9') {
        // Growth stops once the value reaches 100000, so it cannot exceed 999999 or overflow;
        // further digits are still skipped.
        if (value < 100000)
            value = value * 10 + (*p - u'0');
        ++p;
    }
    return value;
}

// Emits a text padded to the conversion's width, cut to its precision.
template <typename TChar>
void PutText(CWideSink& sink, const t_conversion& conv, const TChar* text)
{
    static const TChar kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!text)
        text = kNull;
    size_t length = 0;
    while (text[length] && (conv.precision < 0 || length < static_cast<size_t>(conv.precision)))
        ++length;
    // Width 5 and precision 2 with "abc" give three spaces and "ab".
    int pad = conv.width > static_cast<int>(length) ? conv.width - static_cast<int>(length) : 0;
    if (!conv.left)
        sink.PutRepeat(u' ', pad);
    // Going through the unsigned type keeps byte 0xE9 as 0x00E9; sign extension would make it
    // 0xFFE9.
    for (size_t i = 0; i < length; ++i)
        sink.Put(static_cast<char16_t>(static_cast<std::make_unsigned_t<TChar>>(text[i])));
    if (conv.left)
        sink.PutRepeat(u' ', pad);
}

// Formats one numeric conversion through the C library and widens the result.
template <typename T>
void PutNumber(CWideSink& sink, const t_conversion& conv, const char* length_modifier, char conversion, T value)
{
    // Rebuilds a narrow format from the parsed parts: flag 0, width 8, precision 2 and 'f' become
    // "%08.2f". A '*' has already been replaced by its number, so the value is the only argument
    // left.
    std::string format = "%" + conv.flags;
    if (conv.width >= 0)
        format += std::to_string(conv.width);
    if (conv.precision >= 0)
        format += "." + std::to_string(conv.precision);
    format += length_modifier;
    format += conversion;
    // The first call only measures; the second writes into a buffer with room for the terminator.
    int needed = std::snprintf(nullptr, 0, format.c_str(), value);
    // Negative means an encoding or format error; zero is a valid empty result, such as "%.0d" of
    // 0.
    if (needed <= 0)
        return;
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    for (int i = 0; i < needed; ++i)
        sink.Put(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
}

void PutInteger(CWideSink& sink, const t_conversion& conv, char conversion, va_list& args)
{
    bool is_signed = conversion == 'd' || conversion == 'i';
    if (conv.length == 'L') {
        if (is_signed)
            PutNumber(sink, conv, "ll", conversion, va_arg(args, long long));
        else
            PutNumber(sink, conv, "ll", conversion, va_arg(args, unsigned long long));
    } else if (conv.length == 'z') {
        PutNumber(sink, conv, "z", conversion, va_arg(args, size_t));
    } else {
        // Variadic calls promote short and char to int, so these are read as int and then
        // narrowed: 200 prints as -56 with "%hhd" and as 200 with "%hhu". An 'l' value also comes
        // here and is read as a 32-bit int.
        int value = va_arg(args, int);
        if (conv.length == 'h')
            value = is_signed ? static_cast<short>(value) : static_cast<unsigned short>(value);
        else if (conv.length == 'H')
            value = is_signed ? static_cast<signed char>(value) : static_cast<unsigned char>(value);
        if (is_signed)
            PutNumber(sink, conv, "", conversion, value);
        else
            PutNumber(sink, conv, "", conversion, static_cast<unsigned>(value));
    }
}

bool IsFlag(char16_t c)
{
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}

}  // namespace

size_t StrLenW(const char16_t* text)
{
    size_t length = 0;
    while (text && text[length])
        ++length;
    return length;
}

size_t FormatW(char16_t* buffer, size_t capacity, const char16_t* format, va_list args_in)
{
    CWideSink sink(buffer, capacity);
    va_list args;
    // The copy leaves the caller's list unadvanced. It also gives the helpers a real va_list to
    // bind to, since on some platforms the type is an array and the parameter is then only a
    // pointer.
    va_copy(args, args_in);
    for (const char16_t* p = format; p && *p;) {
        if (*p != u'%') {
            sink.Put(*p++);
            continue;
        }
        const char16_t* start = p++;
        t_conversion conv;
        // A leading 0 is taken as a flag before the width is read, so "%08d" gives flag 0 and
        // width 8.
        while (IsFlag(*p)) {
            if (*p == u'-')
                conv.left = true;
            conv.flags += static_cast<char>(*p++);
        }
        if ((*p >= u'0' && *p <= u'9') || *p == u'*') {
            conv.width = ReadNumber(p, args);
            // A width of -5 from '*' becomes width 5 with the '-' flag, as in printf. Both left
            // and flags are set because PutText and PutNumber read different ones.
            if (conv.width < 0) {
                conv.left = true;
                conv.flags += '-';
                conv.width = -conv.width;
            }
        }
        if (*p == u'.') {
            ++p;
            conv.precision = ReadNumber(p, args);
        }
        if (*p == u'h') {
            ++p;
            conv.length = 'h';
            if (*p == u'h') {
                ++p;
                conv.length = 'H';
            }
        } else if (*p == u'l') {
            ++p;
            conv.length = 'l';
            if (*p == u'l') {
                ++p;
                conv.length = 'L';
            }
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            // Microsoft's I64 prefix means the same as ll. The tests run left to right and stop at
            // the terminator, so they do not read past it.
            p += 3;
            conv.length = 'L';
        } else if (*p == u'z') {
            ++p;
            conv.length = 'z';
        }
        // If the format ends inside a conversion, p stays on the terminator: the default case
        // prints the unfinished piece and the loop ends.
        char16_t conversion = *p;
        if (conversion)
            ++p;
        switch (conversion) {
        case u'%':
            sink.Put(u'%');
            break;
        case u's':
            // Follows the Microsoft wide printf convention: "%s" takes 16-bit text, "%hs" and "%S"
            // take 8-bit text.
            if (conv.length == 'h')
                PutText(sink, conv, va_arg(args, const char*));
            else
                PutText(sink, conv, va_arg(args, const char16_t*));
            break;
        case u'S':
            PutText(sink, conv, va_arg(args, const char*));
            break;
        case u'c':
        case u'C': {
            // Going through PutText applies width and precision to a single character. Character 0
            // makes an empty text, so only the padding appears.
            char16_t text[2] = {static_cast<char16_t>(va_arg(args, int)), 0};
            if (conversion == u'C' || conv.length == 'h')
                text[0] = static_cast<unsigned char>(text[0]);
            PutText(sink, conv, text);
            break;
        }
        case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
            PutInteger(sink, conv, static_cast<char>(conversion), args);
            break;
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
            PutNumber(sink, conv, "", static_cast<char>(conversion), va_arg(args, double));
            break;
        case u'p':
            PutNumber(sink, conv, "", 'p', va_arg(args, void*));
            break;
        default:
            // Unknown or unsafe conversion (%n): shown as written, no argument taken.
            for (const char16_t* q = start; q < p; ++q)
                sink.Put(*q);
            break;
        }
    }
    va_end(args);
    return sink.Finish();
}

size_t FormatW(char16_t* buffer, size_t capacity, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    size_t length = FormatW(buffer, capacity, format, args);
    va_end(args);
    return length;
}

std::string WideToCp1252(const char16_t* text)
{
    // windows-1252 bytes 0x80-0x9F; 0 where the byte is unassigned.
    static const char16_t kHigh[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    std::string out;
    for (size_t i = 0; text && text[i]; ++i) {
        char16_t c = text[i];
        // These ranges have the same code in windows-1252. U+0080 to U+009F are left out because
        // the charset uses those bytes for other characters; they end up as '?'.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char byte = '?';
        for (int k = 0; k < 32; ++k) {
            // The index gives the byte: U+2122 is at 25, so it becomes 0x99. The zero check skips
            // unassigned slots.
            if (kHigh[k] && kHigh[k] == c)
                byte = static_cast<char>(0x80 + k);
        }
        // A surrogate pair is one character that the charset cannot hold.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        out += byte;
    }
    return out;
}

std::string WideToUtf8(const char16_t* text)
{
    std::string out;
    for (size_t i = 0; text && text[i]; ++i) {
        uint32_t c = text[i];
        // Looking one unit ahead is within the text, since text[i] is not the terminator; a high
        // surrogate at the end sees 0 and fails the test.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // UTF-8 cannot encode a lone surrogate, so the replacement character takes its place.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
