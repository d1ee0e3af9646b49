/*
 * Pairs new[] with delete[] so heap copies of texts are made and freed alike.
 */
#include "foundation/strings/text_copy.h"

#include <cstring>

char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

void FreeText(const char* text)
{
    delete[] text;
}
