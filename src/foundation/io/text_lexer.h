// The text lexer: turns the characters of a source into tokens. Two standard
// configurations (basic: blank and braces; extended: also parentheses and
// commas, '#' comments, escapes in strings, '$' in identifiers); lexers of
// other subsystems choose their own keyword table, separators and switches.
// A keyword table that its lexer declares sorted by the bytes of its
// upper-case spelling is searched by halving; any other in order.
// The lexer reads its source through NextChar and PutBackChar (no virtual
// call per character), and plain decimal numbers are converted on the spot.
#pragma once
#include "foundation/io/lexer.h"

class CTextLexer : public CLexer {
    CV_DECLARE_RTTI()

public:
    enum EConfig { BASIC = 0, EXTENDED = 1 };

    struct t_keyword {
        const char* text;  // compared without regard to letter case
        int kind;
    };
    struct t_separator {
        char ch;
        int kind;
    };
    struct t_config {
        const t_separator* separators;
        int separator_count;
        const t_keyword* keywords;
        int keyword_count;
        int last_kind;
        bool hash_comments;       // '#' starts a comment too
        bool escapes;             // \" and \\ in strings
        bool dollar_identifiers;  // '$' may start an identifier
    };

    static const int kBufferSize = 256;

    explicit CTextLexer(EConfig config = BASIC);
    // sorted_keywords: the keyword table is sorted by the bytes of its upper-case spelling.
    explicit CTextLexer(const t_config& config, bool sorted_keywords = false);

    // Attaches the source and clears the symbol buffer and the line fields → 1.
    int SetSource(CSource* source) override;
    CToken NextToken() override;
    // True when the last token was the end given after a lexical error (not the end of the input).
    bool HadLexicalError() const { return m_lexical_error; }
    // The last symbol read (a number, name or keyword) as it was written;
    // valid until the next token. Readers show numbers the token's integer
    // could not hold with it.
    const char* GetSymbolText() const { return m_buffer; }

    // The configurations' own tables.
    static const t_config& StandardConfig(EConfig config);

private:
    // Reports the lexical error on the standard error stream.
    void LexFailure(const char* format, unsigned line = 0);
    // These fill the token in place (a failure leaves it the end token).
    void ReadString(CToken& token);
    void ReadSymbol(int first, CToken& token);
    void Classify(CToken& token);
    bool IsSeparator(int ch) const { return m_separator[ch & 255].is_separator; }

    struct t_separator_entry {
        bool is_separator;
        uint8_t kind;
    };
    t_separator_entry m_separator[256];
    bool m_keyword_start[256];  // first characters of the keywords, both letter cases
    char m_buffer[kBufferSize];
    int m_length = 0;
    int m_string_line = 0;
    int32_t m_last_int = 0;
    double m_last_double = 0.0;
    t_config m_config;
    // The keyword table is sorted by the bytes of its upper-case spelling: binary search.
    bool m_keywords_sorted;
    bool m_lexical_error = false;
};

// The extended text lexer of the shared pair (with g_BinLexer) that object
// serialisation and most readers push on their streams.
extern CTextLexer g_TextLexer;
