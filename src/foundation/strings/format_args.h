// Bounded printf-style formatting of a variadic function's own arguments into a
// fixed 8-bit or 16-bit array (always terminated; 16-bit texts as FormatW reads them).
#pragma once

#include "foundation/strings/wide_text.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

template <size_t N>
inline void FormatInto(char (&buffer)[N], const char* format, va_list args)
{
    std::vsnprintf(buffer, N, format, args);
}

template <size_t N>
inline void FormatInto(char16_t (&buffer)[N], const char16_t* format, va_list args)
{
    FormatW(buffer, N, format, args);
}

// Formats the arguments that follow `format` in the enclosing variadic function into the array `buffer`.
#define CV_FORMAT_ARGS(buffer, format)                      \
    do {                                                    \
        va_list cv_format_args;                             \
        va_start(cv_format_args, format);                   \
        FormatInto(buffer, format, cv_format_args);         \
        va_end(cv_format_args);                             \
    } while (0)
