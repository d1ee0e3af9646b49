// The script language's lexer: turns the characters of one script source into
// tokens, expands macros while it reads and reports malformed input through
// its Error output ("Source error ...", "String is too long ...").
#pragma once

#include "foundation/object/base_object.h"
#include "script/lex/simscript_token.h"

class CSource;
class CSimscriptDefines;

class CSimscriptLex : public CBaseObject {
public:
    using t_token = t_simscript_token;

    CSimscriptLex() = default;

    // Attaches the source (not owned), its name for messages and the macro table (must not be null) → 1.
    int Init(CSource* source, const char* source_name, CSimscriptDefines* defines);
    // 1 with the next token (macros replaced when expand is set), 0 after a reported error.
    // At the end of the source it keeps returning kind 46.
    int GetToken(t_token* out, int expand);
    // Pushes a copy of the token back (one slot; a null or kind-47 record empties the slot).
    void UngetToken(const t_token* token);
    // Reads a token with expansion and drops it.
    int SkipToken();
    // Reads a token with expansion and pushes it back unless it has the kind.
    int SkipOptional(int32_t kind);

    // The line of the last token read from the source.
    int GetLastLine() const { return m_last_line; }
    const char* GetSourceName() const { return m_source_name; }
    CSimscriptDefines* GetDefines() const { return m_defines; }

private:
    // Reads a string literal after its opening quote into the output.
    int ReadString(t_token* out);
    // Reads a word that starts with c; 0 when it does not fit the word buffer.
    int ReadWord(int c);
    // Classifies the current word into the output.
    int Classify(t_token* out, int expand);
    int Peek();
    int Fail(const char* format);

    CSource* m_source = nullptr;
    const char* m_source_name = "";
    CSimscriptDefines* m_defines = nullptr;
    char m_word[kScriptMaxWord + 1] = {};
    int m_word_length = 0;
    int m_last_line = 0;
    t_token m_pushed;
    bool m_has_pushed = false;
};
