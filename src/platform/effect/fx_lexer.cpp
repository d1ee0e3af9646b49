/*
 * Splits effect text into tokens in one forward pass. LexEffect resets the outputs and runs a
 * CFxLexer, whose main loop picks a scanner by the first character; each scanner moves m_pos past
 * its token and then calls Emit. Tokens hold byte offsets, not text, so the text must stay
 * unchanged for as long as they are read. m_where is the current file and line: newlines advance
 * it and #line directives reset it.
 */
#include "platform/effect/fx_lexer.h"

#include <cctype>
#include <cstdlib>

namespace {

bool IsIdentStart(char c)
{
    // The cast is needed because std::isalpha is undefined for negative values, which a plain char
    // can have for bytes above 127.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsBlank(char c)
{
    // '\n' is left out on purpose: it has to reach NewLine to be counted.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

class CFxLexer {
public:
    CFxLexer(std::string_view text, std::vector<t_fx_token>* tokens, std::vector<std::string>* files)
        : m_text(text), m_tokens(tokens), m_files(files)
    {
    }

    bool Run(t_fx_error* error)
    {
        bool line_start = true;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                NewLine();
                line_start = true;
                continue;
            }
            if (IsBlank(c)) {
                ++m_pos;
                continue;
            }
            // A '#' is a directive when nothing but blanks precede it on its line; elsewhere it
            // becomes ordinary punctuation.
            if (c == '#' && line_start) {
                Directive();
                continue;
            }
            line_start = false;
            if (c == '/' && Peek(1) == '/') {
                // Stops before the newline, so the main loop counts it and sets line_start again.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else if (c == '/' && Peek(1) == '*') {
                BlockComment();
            } else if (c == '"') {
                if (!String(error))
                    return false;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && std::isdigit(static_cast<unsigned char>(Peek(1))))) {
                Number();
            } else if (IsIdentStart(c)) {
                const size_t begin = m_pos;
                while (m_pos < m_text.size() && IsIdentChar(m_text[m_pos]))
                    ++m_pos;
                Emit(EFxToken::IDENT, begin);
            } else {
                ++m_pos;
                Emit(EFxToken::PUNCT, m_pos - 1);
            }
        }
        // An empty token at the end of the text gives the parser something to stop at, even for an
        // empty effect.
        Emit(EFxToken::END, m_pos);
        return true;
    }

private:
    // Reads as '\0' past the end, so callers can look ahead without a bounds check.
    char Peek(size_t ahead) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }

    void NewLine()
    {
        ++m_pos;
        ++m_where.line;
    }

    // m_pos must already be behind the token. The tokens emitted here do not span lines, so the
    // current m_where is also the line they start on.
    void Emit(EFxToken kind, size_t begin)
    {
        t_fx_token token;
        token.kind = kind;
        token.begin = uint32_t(begin);
        token.end = uint32_t(m_pos);
        token.where = m_where;
        m_tokens->push_back(token);
    }

    void BlockComment()
    {
        m_pos += 2;
        while (m_pos < m_text.size() && !(m_text[m_pos] == '*' && Peek(1) == '/')) {
            if (m_text[m_pos] == '\n')
                ++m_where.line;
            ++m_pos;
        }
        m_pos = m_pos < m_text.size() ? m_pos + 2 : m_pos;
    }

    bool String(t_fx_error* error)
    {
        const size_t begin = m_pos++;
        while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\n')
            m_pos += (m_text[m_pos] == '\\' && Peek(1) != '\n') ? 2 : 1;
        // The test is >= because a backslash as the last character moves m_pos one past the end.
        if (m_pos >= m_text.size() || m_text[m_pos] != '"') {
            error->where = m_where;
            error->message = "string without its closing quote";
            return false;
        }
        ++m_pos;
        // The token includes both quotes.
        Emit(EFxToken::STRING, begin);
        return true;
    }

    void Number()
    {
        const size_t begin = m_pos;
        const bool hex = m_text[m_pos] == '0' && (Peek(1) == 'x' || Peek(1) == 'X');
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            // A sign belongs to the number right after an exponent letter: "1.5e-3f" is one token.
            // In hex, E is a digit, so "0x1E+2" gives three tokens. Whether the spelling is valid
            // is left to ReadNumber in the parser.
            const bool exponent_sign = !hex && (c == '+' || c == '-') && m_pos > begin &&
                                       (m_text[m_pos - 1] == 'e' || m_text[m_pos - 1] == 'E');
            if (!IsIdentChar(c) && c != '.' && !exponent_sign)
                break;
            ++m_pos;
        }
        Emit(EFxToken::NUMBER, begin);
    }

    // The words of a directive line, up to its end (not consumed).
    std::vector<std::string_view> DirectiveWords()
    {
        std::vector<std::string_view> words;
        ++m_pos;  // '#'
        while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
            const char c = m_text[m_pos];
            const size_t begin = m_pos;
            if (IsBlank(c)) {
                ++m_pos;
                continue;
            }
            if (c == '"') {
                ++m_pos;
                while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\n')
                    ++m_pos;
                // A quoted name becomes one word without its quotes, blanks included. The words
                // are views into the text.
                words.push_back(m_text.substr(begin + 1, m_pos - begin - 1));
                if (m_pos < m_text.size() && m_text[m_pos] == '"')
                    ++m_pos;
                continue;
            }
            if (IsIdentChar(c)) {
                while (m_pos < m_text.size() && IsIdentChar(m_text[m_pos]))
                    ++m_pos;
            } else {
                ++m_pos;
            }
            words.push_back(m_text.substr(begin, m_pos - begin));
        }
        return words;
    }

    void Directive()
    {
        const size_t begin = m_pos;
        // Saved first, since DirectiveWords moves m_pos to the end of the line and the pack_matrix
        // token has to cover the whole directive.
        const t_fx_location where = m_where;
        const std::vector<std::string_view> words = DirectiveWords();
        if (words.size() >= 2 && words[0] == "line") {
            // The line after the directive has the given number.
            const std::string number(words[1]);
            m_where.line = uint32_t(std::strtoul(number.c_str(), nullptr, 10)) - 1;
            if (words.size() >= 3)
                m_where.file = FileIndex(words[2]);
        } else if (words.size() >= 5 && words[0] == "pragma" && words[1] == "pack_matrix" && words[2] == "(") {
            if (words[3] == "row_major" || words[3] == "column_major") {
                t_fx_token token;
                token.kind = words[3] == "row_major" ? EFxToken::PACK_ROW_MAJOR : EFxToken::PACK_COLUMN_MAJOR;
                token.begin = uint32_t(begin);
                token.end = uint32_t(m_pos);
                token.where = where;
                m_tokens->push_back(token);
            }
        }
    }

    uint32_t FileIndex(std::string_view name)
    {
        // A name seen before keeps its index, so going back to a file after an include adds no
        // second entry.
        for (size_t i = 0; i < m_files->size(); ++i)
            if ((*m_files)[i] == name)
                return uint32_t(i);
        m_files->emplace_back(name);
        return uint32_t(m_files->size() - 1);
    }

    std::string_view m_text;
    std::vector<t_fx_token>* m_tokens;
    std::vector<std::string>* m_files;
    size_t m_pos = 0;
    // File 0 is main_name, which LexEffect puts in the list before the run; lines count from 1.
    t_fx_location m_where{0, 1};
};

}  // namespace

std::string FormatFxError(const std::vector<std::string>& files, const t_fx_error& error)
{
    // An index outside the list prints an empty name. The conditional yields a temporary string,
    // which the reference keeps alive to the end of the function.
    const std::string& file = error.where.file < files.size() ? files[error.where.file] : std::string();
    return file + "(" + std::to_string(error.where.line) + "): error: " + error.message;
}

bool LexEffect(std::string_view text, const char* main_name, std::vector<t_fx_token>* tokens,
               std::vector<std::string>* files, t_fx_error* error)
{
    tokens->clear();
    files->assign(1, main_name);
    return CFxLexer(text, tokens, files).Run(error);
}
