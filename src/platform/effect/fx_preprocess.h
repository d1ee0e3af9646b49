// Preprocessing of an effect text through glslang's preprocessor: macros
// (the caller's first), conditionals, #error and #include through the
// caller's ID3DXInclude with the name as written. The result keeps the
// effect syntax untouched and marks every change of file or line with a
// #line directive naming the file. While a text cache folder is named
// (fx_disk_cache.h), a text of the same bytes, defines and name whose
// includes each give the bytes they gave is read from its entry instead of
// preprocessed again (glslang's set-up alone costs tens of milliseconds).
#pragma once

#include <string>

#include "platform/effect/d3dx_effect.h"

// Includes nest at most this deep.
constexpr size_t kFxMaxIncludeDepth = 16;

// Preprocesses `size` bytes of `data`, named `main_name` in messages. False
// with the errors ("<file>(<line>): error: ..." lines) on failure; a file
// that includes itself, directly or through others, is one.
bool PreprocessEffect(const void* data, UINT size, const D3DXMACRO* defines, ID3DXInclude* include,
                      const char* main_name, std::string* text, std::string* errors);
