// The effect parser's state and steps, shared by its two halves: fx_parser.cpp (the top level,
// types, structs, declarations, functions and parameters) and fx_parser_states.cpp (parameter
// tails, default values, annotations, techniques, passes, states and shaders), so that neither
// file compiles the whole parser. Internal to the effect layer: ParseEffect (fx_parser.h) is its face.
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/effect/fx_source.h"

namespace fx_parse {

// Default values nest at most this deep ({ { ... } } and constructors).
constexpr int kMaxLiteralDepth = 16;
constexpr UINT kMaxArrayElements = 65536;
// Bounds of one value (its handles and bytes), of struct nesting, and of
// the handles of a whole effect: a file cannot make creation run away.
constexpr uint64_t kMaxValueHandles = 65536;
constexpr uint64_t kMaxValueBytes = 1 << 20;
constexpr UINT kMaxStructDepth = 8;
constexpr uint64_t kMaxEffectHandles = 1 << 20;

inline bool SameWord(std::string_view a, const char* b)
{
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// A number token: decimal or hexadecimal, with HLSL's suffixes.
bool ReadNumber(std::string_view text, double* value);

class CFxParser {
public:
    CFxParser(const std::vector<t_fx_token>& tokens, CFxSource* out, t_fx_error* error);

    bool Run();

private:
    // Tokens.
    const t_fx_token& At(size_t ahead = 0) const
    {
        const size_t k = m_pos + ahead;
        return k < m_tokens.size() ? m_tokens[k] : m_tokens.back();
    }
    std::string_view Text(const t_fx_token& token) const
    {
        return std::string_view(m_out->text).substr(token.begin, token.end - token.begin);
    }
    std::string TextRange(size_t first, size_t last) const
    {
        return m_out->text.substr(m_tokens[first].begin, m_tokens[last].end - m_tokens[first].begin);
    }
    bool IsPunct(char c, size_t ahead = 0) const
    {
        const t_fx_token& token = At(ahead);
        return token.kind == EFxToken::PUNCT && m_out->text[token.begin] == c;
    }
    bool IsWord(const char* word, size_t ahead = 0) const
    {
        return At(ahead).kind == EFxToken::IDENT && Text(At(ahead)) == word;
    }
    bool IsWordNoCase(const char* word, size_t ahead = 0) const
    {
        return At(ahead).kind == EFxToken::IDENT && SameWord(Text(At(ahead)), word);
    }
    std::string Describe(const t_fx_token& token) const;

    bool Fail(const t_fx_token& at, const std::string& message);
    bool Expect(char c);
    bool ExpectName(std::string* name, const char* what);
    bool ReadCount(UINT limit, UINT* count);

    bool CheckSize(const t_fx_type& type, UINT elements, const std::string& name, const t_fx_token& at);

    // Edits of the text left for the compiler.
    void Replace(uint32_t begin, uint32_t end, std::string text);
    void Remove(uint32_t begin, uint32_t end) { Replace(begin, end, " "); }

    bool TopLevel();

    // Types.
    const t_fx_type* FindStruct(std::string_view name) const { return m_out->FindStruct(std::string(name)); }

    bool ParseTemplateType(t_fx_type* type, bool matrix);

    bool ParseType(t_fx_type* type, bool row_major, bool column_major);

    // struct Name { members };
    bool ParseStruct();

    // Declarations: functions and global variables.
    bool ParseDeclaration();

    bool SkipStatement();

    bool AddFunctionParam(t_fx_function* function, size_t first, size_t end);
    bool IsParamModifier(size_t index) const;
    bool IsPunctAt(size_t index, char c) const
    {
        return m_tokens[index].kind == EFxToken::PUNCT && m_out->text[m_tokens[index].begin] == c;
    }
    bool IsWordAt(size_t index, const char* word) const
    {
        return m_tokens[index].kind == EFxToken::IDENT && Text(m_tokens[index]) == word;
    }

    // type name(params) [: semantic] { body } or ;
    bool ParseFunction(size_t type_first, size_t type_last);

    // Parameters: one declaration with one or more names.
    bool ParseParameters(size_t first, size_t type_first, size_t type_last, const t_fx_type& type, bool shared,
                         const std::vector<size_t>& dropped);

    static std::string TextureObjectWord(D3DXPARAMETER_TYPE type);

    static std::string SamplerSuffix(D3DXPARAMETER_TYPE type);

    // [: semantic] [<annotations>] [= default value]
    bool ParseParameterTail(t_fx_param_decl* decl, bool compiled);

    // register(sN) of a sampler: N and the elements after it stay below 16.
    bool ParseSamplerRegister(t_fx_param_decl* decl);

    // Constants: numbers, true/false, strings, { lists } and constructors.
    bool ParseLiteral(std::vector<t_fx_literal>* out, int depth);

    // The constants fit the type: as many numbers as it has components (one
    // fills a scalar, vector or matrix), or one string per element.
    bool CheckValue(const t_fx_type& type, UINT elements, std::vector<t_fx_literal>* value, const t_fx_token& at,
                    const std::string& name);

    // < type name = value; ... >
    bool ParseAnnotations(std::vector<t_fx_annotation>* out);

    // technique [name] [<annotations>] { pass ... }
    bool ParseTechnique();

    bool ParsePass(t_fx_technique_decl* technique);

    bool ParseSamplerState(t_fx_param_decl* sampler);

    // Name[index] = value;
    bool ParseState(EFxStateBlock block, std::vector<t_fx_state>* states, t_fx_pass_decl* pass,
                    t_fx_param_decl* sampler);

    // name, (name) or <name>: a parameter of the kind the state takes.
    bool ParseParamRef(t_fx_state* state);

    // Constants (names joined by '|', numbers, TRUE/FALSE) or a parameter.
    bool ParseNumericState(t_fx_state* state);

    // compile <profile> Entry(constant args), NULL
    bool ParseShader(t_fx_state* state, t_fx_pass_decl* pass);

    bool ParseShaderArgs(t_fx_shader_decl* shader);

    const std::vector<t_fx_token>& m_tokens;
    CFxSource* m_out;
    t_fx_error* m_error;
    size_t m_pos = 0;
    bool m_row_major = false;  // #pragma pack_matrix(row_major) in force
    uint64_t m_handles = 0;    // of the parameters and annotations so far
    std::set<std::string, std::less<>> m_object_names;
};

}  // namespace fx_parse
