// The binarized form of a shader script, made from its text for tests, fuzz
// targets and benchmarks: each token of the text lexer as its code byte and
// little-endian payload (REAL as float32), as the binarized lexer reads it.
#pragma once

#include <string>

// The tokens of the text up to its end (or the first lexical error) in the binarized form.
std::string BinarizeShaderScript(const std::string& text);
