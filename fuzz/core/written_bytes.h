// What a writer puts into a memory stream of either form, as bytes; a
// writer that fails ends the run (the fuzz targets only write what they hold).
#pragma once

#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"

#include <cstdlib>
#include <string>

template <typename TWrite>
std::string WrittenBytes(int binary, TWrite write)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    if (!write(out))
        std::abort();
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}
