// A text as a binarized stream writes it: what a reader that takes both forms gets from the
// binary form of the same text.
#pragma once

#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

// The tokens of the text printed into a binarized memory stream, as bytes.
inline std::string BinarizedText(const std::string& text)
{
    COStreamMem out;
    out.SetMode(1, &g_TextLexer);
    out.Printf("%s", text.c_str());
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

} // namespace test_support
