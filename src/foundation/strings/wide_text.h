// 16-bit texts (char16_t, as the data and the wide output operations use
// them): bounded printf-style formatting and conversion to 8-bit texts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// Formats into buffer (capacity characters, always terminated when capacity > 0); returns the length written.
// Conversions as the wide output operations use them: %s and %ls take a 16-bit text, %hs and %S an 8-bit
// text, %c a 16-bit character, the numeric conversions as in printf (%ld is 32-bit, %lld and %I64d 64-bit).
size_t FormatW(char16_t* buffer, size_t capacity, const char16_t* format, va_list args);
size_t FormatW(char16_t* buffer, size_t capacity, const char16_t* format, ...);

// Length of a 16-bit text in characters (0 for null).
size_t StrLenW(const char16_t* text);

// The text in windows-1252 ('?' for what it cannot hold).
std::string WideToCp1252(const char16_t* text);

// The text in UTF-8 (lone surrogates become U+FFFD).
std::string WideToUtf8(const char16_t* text);
