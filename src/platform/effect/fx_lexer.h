// Tokens of a preprocessed effect text. The lexer follows the preprocessor's
// #line directives, so every token knows the file and line it came from, and
// reports #pragma pack_matrix as a token of its own; other directives and
// comments are skipped. Punctuation is one character per token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class EFxToken : uint8_t { END, IDENT, NUMBER, STRING, PUNCT, PACK_ROW_MAJOR, PACK_COLUMN_MAJOR };

struct t_fx_location {
    uint32_t file = 0;  // index into the file names
    uint32_t line = 0;
};

struct t_fx_token {
    EFxToken kind = EFxToken::END;
    uint32_t begin = 0, end = 0;  // bytes of the text
    t_fx_location where;
};

// A failure with the place it refers to.
struct t_fx_error {
    t_fx_location where;
    std::string message;
};

// "<file>(<line>): error: <message>", as the error buffer carries it.
std::string FormatFxError(const std::vector<std::string>& files, const t_fx_error& error);

// Splits `text` into tokens, ending with one END token. `files` receives the
// names the #line directives give (the first is `main_name`). False with
// the error for a string left open.
bool LexEffect(std::string_view text, const char* main_name, std::vector<t_fx_token>* tokens,
               std::vector<std::string>* files, t_fx_error* error);
