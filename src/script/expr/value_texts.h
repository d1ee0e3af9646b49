// Parameter texts into values and values into text: the small conversions
// that data files, the command shell and event routing use beside the
// expression evaluator.
#pragma once

#include "foundation/ntuple/ntuple.h"
#include "script/object/script_value.h"

#include <cstddef>
#include <cstdint>

class CLexer;

// Reads the text with the generic token lexer: integers give kind 3, reals kind 1, the words
// "true" and "false" (any case) kind 2, other words and quoted texts kind 0 pointing into the
// buffer (copied with their zero); other tokens are skipped. 1 at the end of the text; 0 when the
// buffer is too small or there are more than max_count values. *count is the number read.
int ParseScriptValues(const char* text, CScriptValue* values, int32_t max_count, char* buffer, size_t buffer_size,
                      int32_t* count);
// The same from a lexer that already reads its source, into items: tag 2, 3 or 4 (no true/false).
int ParseValueItems(CLexer* lexer, CNTuple::t_item* items, int32_t max_count, char* buffer, size_t buffer_size,
                    int32_t* count);
// Writes the values one after another ("\"%s\" ", "%f ", "%d ") → 1; a value of another kind,
// or text that would not fit, → 0. The buffer must hold 2048 characters (assertion).
int FormatScriptValues(const CScriptValue* values, int32_t count, char* buffer, size_t buffer_size);
