/*
 * Tests, changes, splits and joins zero-terminated 8-bit texts and keeps no state of its own
 * between calls. Both splitters run through ForEachItem, which finds the items while a callback
 * stores each one or refuses it. Upper-casing and the case-blind prefix test share ToUpperChar, so
 * they follow the C locale.
 */
#include "foundation/common/text_helpers.h"

#include "foundation/memory/malloc_wrap.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// 8 & 7 is 0, while 6 & 5 leaves 4; zero needs its own test.
bool IsPowerOfTwo(uint32_t value) { return value && !(value & (value - 1)); }

bool IsValidPathText(const char* text)
{
    if (!text)
        return false;
    for (; *text; ++text) {
        char c = *text;
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '/' || c == '\\' || c == ' ' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool IsCleanPath(const char* text)
{
    return text && !strchr(text, '/') && !strstr(text, "\\\\");
}

// The mask brings a negative char into 0-255, the range toupper accepts.
int ToUpperChar(int ch) { return toupper(ch & 255); }
bool IsCharAlpha(int ch) { return isalpha(ch & 255) != 0; }
bool IsDigitChar(int ch) { return ch >= '0' && ch <= '9'; }

void StrUpper(char* text)
{
    for (; text && *text; ++text)
        *text = char(ToUpperChar(uint8_t(*text)));
}

void StrUpperCopy(const char* source, char* destination)
{
    // The terminator is copied before the loop ends, so the destination needs strlen(source) + 1
    // bytes.
    while ((*destination++ = char(ToUpperChar(uint8_t(*source)))) != 0)
        ++source;
}

const char* FindDollarSuffix(const char* name)
{
    const char* dollar = name ? strchr(name, '$') : nullptr;
    return dollar ? dollar + 1 : nullptr;
}

bool CopyUntilDollar(const char* source, char* destination, size_t size)
{
    // Without a '$' this is the length of the whole text. A length equal to size is already too
    // long, as the terminator needs a byte.
    size_t length = strcspn(source, "$");
    if (length >= size)
        return false;
    memcpy(destination, source, length);
    destination[length] = 0;
    return true;
}

namespace {

// Calls add(item, length) for every item between separators; stops with false when add refuses.
template <typename F>
bool ForEachItem(const char* text, char separator, F&& add)
{
    const char* start = text;
    for (const char* p = text;; ++p) {
        // The terminator closes an item too, so "a,,b" split at ',' gives three items, the middle
        // one empty, and an empty text gives one empty item.
        if (*p == separator || !*p) {
            if (!add(start, size_t(p - start)))
                return false;
            if (!*p)
                return true;
            start = p + 1;
        }
    }
}

} // namespace

bool SplitString(const char* text, char* buffers, char separator, size_t buffer_size, int count_max, int* count)
{
    int n = 0;
    bool ok = ForEachItem(text, separator, [&](const char* item, size_t length) {
        // A refusal leaves the earlier items in their buffers, and count reports how many there
        // are.
        if (n >= count_max || length >= buffer_size)
            return false;
        char* buffer = buffers + size_t(n++) * buffer_size;
        memcpy(buffer, item, length);
        buffer[length] = 0;
        return true;
    });
    if (count)
        *count = n;
    return ok;
}

bool SplitToStringList(const char* text, std::vector<std::string>& list, char separator)
{
    return ForEachItem(text, separator, [&](const char* item, size_t length) {
        if (length > 2048)
            return false;
        list.emplace_back(item, length);
        return true;
    });
}

bool JoinStrings(const std::vector<std::string>& list, int first, int last, char separator, std::string& out)
{
    out.clear();
    if (first < 0 || last >= int(list.size()))
        return false;
    // With first 2 and last 1 nothing is joined and the result is still true.
    for (int i = first; i <= last; ++i) {
        if (i > first)
            out += separator;
        out += list[size_t(i)];
    }
    return true;
}

char* UnquoteString(const char* text)
{
    if (!text)
        return nullptr;
    if (*text != '"')
        return StrDup(text);
    ++text;
    size_t length = strlen(text);
    // Without the length test a lone quote would be matched twice and length would wrap below
    // zero.
    if (length && text[length - 1] == '"')
        --length;
    char* copy = new char[length + 1];
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

bool StrStartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool StrStartsWithNoCase(const char* text, const char* prefix)
{
    const size_t kMax = 771;
    for (size_t i = 0; i < kMax && prefix[i]; ++i) {
        // A text shorter than the prefix fails here at its terminator, so nothing past it is read.
        if (ToUpperChar(uint8_t(text[i])) != ToUpperChar(uint8_t(prefix[i])))
            return false;
    }
    return true;
}

bool StrCopyCount(char* destination, const char* source, size_t size, size_t* count)
{
    if (size == 0)
        return false;
    size_t length = strnlen(source, size);
    size_t copied = length < size ? length : size - 1;
    memcpy(destination, source, copied);
    destination[copied] = 0;
    if (count)
        *count = copied + 1;
    return length < size;
}

bool SplitTrailingNumber(const char* text, std::string& name, int32_t& number)
{
    size_t length = strlen(text);
    size_t digits = length;
    while (digits > 0 && IsDigitChar(text[digits - 1]))
        --digits;
    if (digits == length || digits == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 reads a leading 0 as octal, so Door012 gives 10. errno is cleared first because
    // strtol sets it only on failure.
    long value = strtol(text + digits, &end, 0);
    if (*end || errno)
        return false;
    name.assign(text, digits);
    number = int32_t(value);
    return true;
}
