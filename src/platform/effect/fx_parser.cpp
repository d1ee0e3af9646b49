#include "platform/effect/fx_parser.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// Default values nest at most this deep ({ { ... } } and constructors).
constexpr int kMaxLiteralDepth = 16;
constexpr UINT kMaxArrayElements = 65536;
// Bounds of one value (its handles and bytes), of struct nesting, and of
// the handles of a whole effect: a file cannot make creation run away.
constexpr uint64_t kMaxValueHandles = 65536;
constexpr uint64_t kMaxValueBytes = 1 << 20;
constexpr UINT kMaxStructDepth = 8;
constexpr uint64_t kMaxEffectHandles = 1 << 20;

bool SameWord(std::string_view a, const char* b)
{
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

struct t_object_word {
    const char* name;
    D3DXPARAMETER_TYPE type;
};
const t_object_word kObjectWords[] = {
    {"string", D3DXPT_STRING},       {"texture", D3DXPT_TEXTURE},         {"texture1D", D3DXPT_TEXTURE1D},
    {"texture2D", D3DXPT_TEXTURE2D}, {"texture3D", D3DXPT_TEXTURE3D},     {"textureCUBE", D3DXPT_TEXTURECUBE},
    {"sampler", D3DXPT_SAMPLER},     {"sampler1D", D3DXPT_SAMPLER1D},     {"sampler2D", D3DXPT_SAMPLER2D},
    {"sampler3D", D3DXPT_SAMPLER3D}, {"samplerCUBE", D3DXPT_SAMPLERCUBE}, {"SamplerComparisonState", D3DXPT_SAMPLER2D},
};

const char* const kProfiles[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0", "ps_1_1", "ps_1_2",
                                 "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"};

// A number token: decimal or hexadecimal, with HLSL's suffixes.
bool ReadNumber(std::string_view text, double* value)
{
    std::string digits(text);
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const char* suffixes = hex ? "uUlL" : "fFhHlLuU";
    while (digits.size() > 1 && std::strchr(suffixes, digits.back()))
        digits.pop_back();
    char* end = nullptr;
    if (hex) {
        *value = double(std::strtoull(digits.c_str() + 2, &end, 16));
        return digits.size() > 2 && *end == '\0';
    }
    *value = std::strtod(digits.c_str(), &end);
    return !digits.empty() && *end == '\0';
}

std::string Unescape(std::string_view quoted)
{
    std::string text;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '\\' && i + 2 < quoted.size()) {
            c = quoted[++i];
            c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        text.push_back(c);
    }
    return text;
}

class CFxParser {
public:
    CFxParser(const std::vector<t_fx_token>& tokens, CFxSource* out, t_fx_error* error)
        : m_tokens(tokens), m_out(out), m_error(error)
    {
    }

    bool Run()
    {
        // Names written before a '.': texture parameters used as objects
        // (Map.SampleCmp) keep a declaration for the compiler.
        for (size_t k = 0; k + 1 < m_tokens.size(); ++k)
            if (m_tokens[k].kind == EFxToken::IDENT && m_tokens[k + 1].kind == EFxToken::PUNCT &&
                m_out->text[m_tokens[k + 1].begin] == '.')
                m_object_names.emplace(Text(m_tokens[k]));
        while (At().kind != EFxToken::END) {
            if (!TopLevel())
                return false;
        }
        std::stable_sort(m_out->edits.begin(), m_out->edits.end(),
                         [](const t_fx_edit& a, const t_fx_edit& b) { return a.begin < b.begin; });
        return true;
    }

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
    std::string Describe(const t_fx_token& token) const
    {
        return token.kind == EFxToken::END ? "the end of the file" : "'" + std::string(Text(token)) + "'";
    }

    bool Fail(const t_fx_token& at, const std::string& message)
    {
        if (m_error->message.empty()) {
            m_error->where = at.where;
            m_error->message = message;
        }
        return false;
    }
    bool Expect(char c)
    {
        if (IsPunct(c)) {
            ++m_pos;
            return true;
        }
        return Fail(At(), std::string("expected '") + c + "' before " + Describe(At()));
    }
    bool ExpectName(std::string* name, const char* what)
    {
        if (At().kind != EFxToken::IDENT)
            return Fail(At(), std::string("expected ") + what + " before " + Describe(At()));
        *name = Text(At());
        ++m_pos;
        return true;
    }
    bool ReadCount(UINT limit, UINT* count)
    {
        double value = 0.0;
        if (At().kind != EFxToken::NUMBER || !ReadNumber(Text(At()), &value) || !(value >= 0.0) ||
            value >= double(limit) || value != std::floor(value))
            return Fail(At(), "expected a whole number below " + std::to_string(limit) + ", found " + Describe(At()));
        *count = UINT(value);
        ++m_pos;
        return true;
    }

    bool CheckSize(const t_fx_type& type, UINT elements, const std::string& name, const t_fx_token& at)
    {
        const uint64_t handles = FxHandleCount(type, elements);
        if (handles > kMaxValueHandles || FxValueBytes(type, elements) > kMaxValueBytes)
            return Fail(at, "'" + name + "' is too large");
        if (FxStructDepth(type) > kMaxStructDepth)
            return Fail(at, "structs in '" + name + "' nest too deeply");
        m_handles += handles;
        if (m_handles > kMaxEffectHandles)
            return Fail(at, "the effect has too many parameters");
        return true;
    }

    // Edits of the text left for the compiler.
    void Replace(uint32_t begin, uint32_t end, std::string text)
    {
        const std::string_view removed = std::string_view(m_out->text).substr(begin, end - begin);
        text.append(size_t(std::count(removed.begin(), removed.end(), '\n')), '\n');
        m_out->edits.push_back({begin, end, std::move(text)});
    }
    void Remove(uint32_t begin, uint32_t end) { Replace(begin, end, " "); }

    bool TopLevel()
    {
        const t_fx_token& token = At();
        if (token.kind == EFxToken::PACK_ROW_MAJOR || token.kind == EFxToken::PACK_COLUMN_MAJOR) {
            m_row_major = token.kind == EFxToken::PACK_ROW_MAJOR;
            ++m_pos;
            return true;
        }
        if (IsPunct(';')) {
            ++m_pos;
            return true;
        }
        if (IsWordNoCase("technique"))
            return ParseTechnique();
        for (const char* word : {"technique10", "technique11", "cbuffer", "tbuffer", "typedef", "asm"})
            if (IsWordNoCase(word))
                return Fail(token, "'" + std::string(Text(token)) + "' is not supported by this effect layer");
        if (IsWord("struct") && At(1).kind == EFxToken::IDENT && IsPunct('{', 2))
            return ParseStruct();
        return ParseDeclaration();
    }

    // Types.
    const t_fx_type* FindStruct(std::string_view name) const { return m_out->FindStruct(std::string(name)); }

    bool ParseTemplateType(t_fx_type* type, bool matrix)
    {
        ++m_pos;
        type->type = D3DXPT_FLOAT;
        type->cls = matrix ? D3DXPC_MATRIX_COLUMNS : D3DXPC_VECTOR;
        type->rows = matrix ? 4 : 1;
        type->columns = 4;
        if (!IsPunct('<'))
            return true;
        ++m_pos;
        t_fx_type base;
        if (At().kind != EFxToken::IDENT || !FxNumericWord(Text(At()), &base) || base.cls != D3DXPC_SCALAR)
            return Fail(At(), "expected a scalar type before " + Describe(At()));
        ++m_pos;
        type->type = base.type;
        if (matrix && (!Expect(',') || !ReadCount(5, &type->rows)))
            return false;
        if (!Expect(',') || !ReadCount(5, &type->columns) || !Expect('>'))
            return false;
        if (type->rows == 0 || type->columns == 0)
            return Fail(At(), "vectors and matrices have 1 to 4 rows and columns");
        return true;
    }

    bool ParseType(t_fx_type* type, bool row_major, bool column_major)
    {
        const t_fx_token& token = At();
        if (token.kind != EFxToken::IDENT)
            return Fail(token, "expected a type before " + Describe(token));
        const std::string_view word = Text(token);
        if (word == "vector" || word == "matrix") {
            if (!ParseTemplateType(type, word == "matrix"))
                return false;
        } else if (FxNumericWord(word, type)) {
            ++m_pos;
        } else if (word == "void") {
            type->type = D3DXPT_VOID;
            ++m_pos;
        } else {
            for (const t_object_word& object : kObjectWords) {
                if (SameWord(word, object.name)) {
                    type->cls = D3DXPC_OBJECT;
                    type->type = object.type;
                    type->rows = type->columns = 0;
                    type->comparison = SameWord(object.name, "SamplerComparisonState");
                    ++m_pos;
                    return true;
                }
            }
            if (word == "struct")
                ++m_pos;
            const t_fx_type* found = At().kind == EFxToken::IDENT ? FindStruct(Text(At())) : nullptr;
            if (!found) {
                for (const char* shader : {"vertexshader", "pixelshader", "vertexfragment", "pixelfragment"})
                    if (SameWord(word, shader))
                        return Fail(token, "shader variables are not supported by this effect layer");
                return Fail(token, "unknown type " + Describe(At()));
            }
            *type = *found;
            ++m_pos;
        }
        if (type->cls == D3DXPC_MATRIX_COLUMNS && (row_major || (m_row_major && !column_major)))
            type->cls = D3DXPC_MATRIX_ROWS;
        return true;
    }

    // struct Name { members };
    bool ParseStruct()
    {
        ++m_pos;
        t_fx_type type;
        type.cls = D3DXPC_STRUCT;
        type.struct_name = Text(At());
        if (FindStruct(type.struct_name))
            return Fail(At(), "struct '" + type.struct_name + "' is defined twice");
        m_pos += 2;
        while (!IsPunct('}')) {
            bool row_major = false, column_major = false;
            while (At().kind == EFxToken::IDENT) {
                const std::string_view word = Text(At());
                if (word == "row_major")
                    row_major = true;
                else if (word == "column_major")
                    column_major = true;
                else if (word != "linear" && word != "centroid" && word != "nointerpolation" &&
                         word != "noperspective" && word != "sample")
                    break;
                ++m_pos;
            }
            const t_fx_token& type_token = At();
            t_fx_type member_type;
            if (!ParseType(&member_type, row_major, column_major))
                return false;
            if (!FxIsNumeric(member_type))
                return Fail(type_token, "struct members must be numbers");
            do {
                t_fx_member member;
                member.type = member_type;
                if (!ExpectName(&member.name, "a member name"))
                    return false;
                if (IsPunct('[') && (!Expect('[') || !ReadCount(kMaxArrayElements, &member.elements) || !Expect(']')))
                    return false;
                if (IsPunct(':') && (!Expect(':') || !ExpectName(&member.semantic, "a semantic")))
                    return false;
                type.members.push_back(std::move(member));
                if (FxHandleCount(type, 0) > kMaxValueHandles || FxValueBytes(type, 0) > kMaxValueBytes ||
                    FxStructDepth(type) > kMaxStructDepth)
                    return Fail(type_token, "struct '" + type.struct_name + "' is too large");
            } while (IsPunct(',') && (++m_pos, true));
            if (!Expect(';'))
                return false;
        }
        ++m_pos;
        if (At().kind == EFxToken::IDENT)
            return Fail(At(), "declare variables of a struct apart from its definition");
        m_out->structs.push_back(std::move(type));
        return Expect(';');
    }

    // Declarations: functions and global variables.
    bool ParseDeclaration()
    {
        const size_t first = m_pos;
        bool is_static = false, is_const = false, shared = false, row_major = false, column_major = false;
        std::vector<size_t> dropped;  // modifiers the compiler does not need
        while (At().kind == EFxToken::IDENT) {
            const std::string_view word = Text(At());
            if (word == "static")
                is_static = true;
            else if (word == "const")
                is_const = true;
            else if (word == "shared")
                shared = true, dropped.push_back(m_pos);
            else if (word == "extern" || word == "volatile")
                dropped.push_back(m_pos);
            else if (word == "row_major")
                row_major = true;
            else if (word == "column_major")
                column_major = true;
            else if (word != "uniform" && word != "inline" && word != "precise")
                break;
            ++m_pos;
        }
        const size_t type_first = m_pos;
        t_fx_type type;
        if (!ParseType(&type, row_major, column_major))
            return false;
        const size_t type_last = m_pos - 1;
        if (At().kind != EFxToken::IDENT)
            return Fail(At(), "expected a name before " + Describe(At()));
        if (IsPunct('(', 1))
            return ParseFunction(type_first, type_last);
        if (is_static || is_const)
            return SkipStatement();
        return ParseParameters(first, type_first, type_last, type, shared, dropped);
    }

    bool SkipStatement()
    {
        int depth = 0;
        while (depth > 0 || !IsPunct(';')) {
            if (At().kind == EFxToken::END)
                return Fail(At(), "expected ';' before the end of the file");
            depth += IsPunct('{') || IsPunct('(') ? 1 : IsPunct('}') || IsPunct(')') ? -1 : 0;
            ++m_pos;
        }
        ++m_pos;
        return true;
    }

    bool AddFunctionParam(t_fx_function* function, size_t first, size_t end)
    {
        if (first == end)  // f() has none; f(a, ) is wrong
            return function->params.empty() || Fail(m_tokens[first], "empty parameter");
        if (end == first + 1 && IsWordAt(first, "void"))
            return true;
        t_fx_function_param param;
        param.text = TextRange(first, end - 1);
        // [modifiers] type name [[N]] [: semantic] [= value]
        size_t k = first, name_index = end;
        for (; k < end; ++k) {
            const t_fx_token& token = m_tokens[k];
            if (token.kind == EFxToken::PUNCT && std::strchr(":=[", m_out->text[token.begin]))
                break;
            if (token.kind == EFxToken::IDENT) {
                const std::string_view word = Text(token);
                param.uniform = param.uniform || word == "uniform";
                if (word == "out")
                    param.direction = EFxDirection::OUT;
                else if (word == "inout")
                    param.direction = EFxDirection::INOUT;
                name_index = k;
            }
        }
        if (name_index == end)
            return Fail(m_tokens[first], "expected a parameter name");
        param.name = Text(m_tokens[name_index]);
        size_t type_first = first;
        while (type_first < name_index && IsParamModifier(type_first))
            ++type_first;
        if (type_first < name_index)
            param.type_text = TextRange(type_first, name_index - 1);
        double count = 0.0;
        if (k + 2 < end && IsPunctAt(k, '[') && m_tokens[k + 1].kind == EFxToken::NUMBER &&
            ReadNumber(Text(m_tokens[k + 1]), &count) && count >= 1.0 && count < kMaxArrayElements)
            param.elements = UINT(count);
        for (; k < end; ++k)
            if (IsPunctAt(k, ':') && k + 1 < end && m_tokens[k + 1].kind == EFxToken::IDENT) {
                param.semantic = Text(m_tokens[k + 1]);
                break;
            }
        function->params.push_back(std::move(param));
        return true;
    }
    bool IsParamModifier(size_t index) const
    {
        static const char* const kModifiers[] = {"in",     "out",       "inout",           "uniform",
                                                 "const",  "linear",    "centroid",        "nointerpolation",
                                                 "sample", "row_major", "column_major",    "noperspective",
                                                 "precise"};
        return std::any_of(std::begin(kModifiers), std::end(kModifiers),
                           [&](const char* word) { return IsWordAt(index, word); });
    }
    bool IsPunctAt(size_t index, char c) const
    {
        return m_tokens[index].kind == EFxToken::PUNCT && m_out->text[m_tokens[index].begin] == c;
    }
    bool IsWordAt(size_t index, const char* word) const
    {
        return m_tokens[index].kind == EFxToken::IDENT && Text(m_tokens[index]) == word;
    }

    // type name(params) [: semantic] { body } or ;
    bool ParseFunction(size_t type_first, size_t type_last)
    {
        t_fx_function function;
        function.return_type = TextRange(type_first, type_last);
        function.name = Text(At());
        m_pos += 2;
        size_t param_first = m_pos;
        int depth = 0, angle = 0;
        for (;;) {
            if (At().kind == EFxToken::END)
                return Fail(At(), "expected ')' before the end of the file");
            if (IsPunct('(')) {
                ++depth;
            } else if (IsPunct(')') && depth > 0) {
                --depth;
            } else if (IsPunct(')')) {
                if (!AddFunctionParam(&function, param_first, m_pos))
                    return false;
                ++m_pos;
                break;
            } else if (IsPunct('<') && (IsWordAt(m_pos - 1, "vector") || IsWordAt(m_pos - 1, "matrix"))) {
                ++angle;
            } else if (IsPunct('>') && angle > 0) {
                --angle;
            } else if (IsPunct(',') && depth == 0 && angle == 0) {
                if (!AddFunctionParam(&function, param_first, m_pos))
                    return false;
                param_first = m_pos + 1;
            }
            ++m_pos;
        }
        if (IsPunct(':') && (!Expect(':') || !ExpectName(&function.return_semantic, "a semantic")))
            return false;
        if (IsPunct(';')) {
            ++m_pos;
        } else if (IsPunct('{')) {
            for (int braces = 0;;) {
                if (At().kind == EFxToken::END)
                    return Fail(At(), "function '" + function.name + "' has no closing '}'");
                braces += IsPunct('{') ? 1 : IsPunct('}') ? -1 : 0;
                ++m_pos;
                if (braces == 0)
                    break;
            }
        } else {
            return Fail(At(), "expected the body of '" + function.name + "' before " + Describe(At()));
        }
        m_out->functions.push_back(std::move(function));
        return true;
    }

    // Parameters: one declaration with one or more names.
    bool ParseParameters(size_t first, size_t type_first, size_t type_last, const t_fx_type& type, bool shared,
                         const std::vector<size_t>& dropped)
    {
        if (type.type == D3DXPT_VOID && type.cls != D3DXPC_STRUCT)
            return Fail(m_tokens[type_first], "a parameter cannot be void");
        const bool numeric = FxIsNumeric(type);
        const bool sampler = FxIsSampler(type.type);
        const bool compiled = numeric || sampler;  // stays in the compiler's text
        const bool cast = numeric && type.cls != D3DXPC_STRUCT && type.type != D3DXPT_FLOAT;
        if (compiled) {
            for (size_t k : dropped)
                Remove(m_tokens[k].begin, m_tokens[k].end);
            if (cast)
                Replace(m_tokens[type_first].begin, m_tokens[type_last].end, "float" + FxDimsText(type));
            if (sampler && !type.comparison)
                Replace(m_tokens[type_first].begin, m_tokens[type_last].end, "sampler" + SamplerSuffix(type.type));
        }
        std::string objects;  // declarations of textures used as objects
        for (;;) {
            t_fx_param_decl decl;
            decl.type = type;
            decl.shared = shared;
            decl.where = At().where;
            const size_t name_index = m_pos;
            if (!ExpectName(&decl.name, "a parameter name"))
                return false;
            if (IsPunct('[')) {
                if (!Expect('[') || !ReadCount(kMaxArrayElements, &decl.elements) || !Expect(']'))
                    return false;
                if (decl.elements == 0)
                    return Fail(m_tokens[m_pos - 2], "arrays need at least one element");
                if (IsPunct('['))
                    return Fail(At(), "parameters have one array dimension at most");
            }
            decl.placement_offset = m_tokens[m_pos - 1].end;
            decl.hlsl_name = decl.name;
            if (cast && decl.elements == 0) {
                decl.hlsl_name = decl.name + "_fxcast";
                Replace(m_tokens[name_index].begin, m_tokens[name_index].end, decl.hlsl_name);
                const char* base = type.type == D3DXPT_BOOL ? "bool" : "int";
                m_out->cast_macros +=
                    "#define " + decl.name + " ((" + base + FxDimsText(type) + ")" + decl.hlsl_name + ")\n";
            }
            if (!CheckSize(decl.type, decl.elements, decl.name, m_tokens[name_index]) ||
                !ParseParameterTail(&decl, compiled))
                return false;
            if (FxIsTexture(type.type) && m_object_names.count(decl.name))
                objects += TextureObjectWord(type.type) + " " + decl.name +
                           (decl.elements ? "[" + std::to_string(decl.elements) + "]" : "") + ";";
            m_out->params.push_back(std::move(decl));
            if (IsPunct(';'))
                break;
            if (!IsPunct(','))
                return Fail(At(), "expected ';' before " + Describe(At()));
            ++m_pos;
        }
        if (!compiled)
            Remove(m_tokens[first].begin, At().end);
        if (!objects.empty())
            m_out->edits.push_back({At().end, At().end, objects});
        ++m_pos;
        return true;
    }

    static std::string TextureObjectWord(D3DXPARAMETER_TYPE type)
    {
        switch (type) {
        case D3DXPT_TEXTURE1D:
            return "Texture1D";
        case D3DXPT_TEXTURE3D:
            return "Texture3D";
        case D3DXPT_TEXTURECUBE:
            return "TextureCube";
        default:
            return "Texture2D";
        }
    }

    static std::string SamplerSuffix(D3DXPARAMETER_TYPE type)
    {
        switch (type) {
        case D3DXPT_SAMPLER1D:
            return "1D";
        case D3DXPT_SAMPLER2D:
            return "2D";
        case D3DXPT_SAMPLER3D:
            return "3D";
        case D3DXPT_SAMPLERCUBE:
            return "CUBE";
        default:
            return "";
        }
    }

    // [: semantic] [<annotations>] [= default value]
    bool ParseParameterTail(t_fx_param_decl* decl, bool compiled)
    {
        while (IsPunct(':')) {
            const t_fx_token& colon = At();
            ++m_pos;
            if (IsWord("register") && FxIsSampler(decl->type.type) && decl->sampler_register < 0) {
                if (!ParseSamplerRegister(decl))
                    return false;
            } else if (IsWord("register") || IsWord("packoffset")) {
                return Fail(At(), "'" + std::string(Text(At())) +
                                      "' is not for effect parameters other than samplers: the effect layer places "
                                      "them");
            } else if (!decl->semantic.empty()) {
                return Fail(At(), "a parameter has one semantic");
            } else if (!ExpectName(&decl->semantic, "a semantic")) {
                return false;
            }
            if (compiled)
                Remove(colon.begin, m_tokens[m_pos - 1].end);
        }
        if (IsPunct('<')) {
            const uint32_t begin = At().begin;
            if (!ParseAnnotations(&decl->annotations))
                return false;
            if (compiled)
                Remove(begin, m_tokens[m_pos - 1].end);
        }
        if (!IsPunct('='))
            return true;
        const t_fx_token& equals = At();
        ++m_pos;
        if (FxIsSampler(decl->type.type)) {
            if (!ParseSamplerState(decl))
                return false;
        } else if (FxIsTexture(decl->type.type)) {
            return Fail(equals, "textures take no default value");
        } else {
            const t_fx_token& value = At();
            if (!ParseLiteral(&decl->initial, 0) ||
                !CheckValue(decl->type, decl->elements, &decl->initial, value, decl->name))
                return false;
        }
        if (compiled)
            Remove(equals.begin, m_tokens[m_pos - 1].end);
        return true;
    }

    // register(sN) of a sampler: N and the elements after it stay below 16.
    bool ParseSamplerRegister(t_fx_param_decl* decl)
    {
        ++m_pos;
        if (!Expect('('))
            return false;
        const t_fx_token& token = At();
        const std::string_view word = token.kind == EFxToken::IDENT ? Text(token) : std::string_view();
        double number = -1.0;
        const UINT units = std::max(decl->elements, 1u);
        if (word.size() < 2 || (word[0] != 's' && word[0] != 'S') || !ReadNumber(word.substr(1), &number) ||
            number != std::floor(number) || number < 0.0 || number + units > kD3DSamplerCount)
            return Fail(token, "expected a sampler register s0 to s" + std::to_string(kD3DSamplerCount - units) +
                                   " before " + Describe(token));
        decl->sampler_register = int(number);
        ++m_pos;
        return Expect(')');
    }

    // Constants: numbers, true/false, strings, { lists } and constructors.
    bool ParseLiteral(std::vector<t_fx_literal>* out, int depth)
    {
        if (depth > kMaxLiteralDepth)
            return Fail(At(), "default value nested too deeply");
        const t_fx_token& token = At();
        t_fx_type constructor;
        if (IsPunct('{') ||
            (token.kind == EFxToken::IDENT && FxNumericWord(Text(token), &constructor) && IsPunct('(', 1))) {
            const char close = IsPunct('{') ? '}' : ')';
            m_pos += close == '}' ? 1 : 2;
            while (!IsPunct(close)) {
                if (!ParseLiteral(out, depth + 1))
                    return false;
                if (IsPunct(','))
                    ++m_pos;
                else if (!IsPunct(close))
                    return Fail(At(), std::string("expected '") + close + "' before " + Describe(At()));
            }
            ++m_pos;
            return true;
        }
        t_fx_literal literal;
        if (token.kind == EFxToken::STRING) {
            literal.is_string = true;
            literal.text = Unescape(Text(token));
        } else if (IsWordNoCase("true") || IsWordNoCase("false")) {
            literal.number = IsWordNoCase("true") ? 1.0 : 0.0;
        } else {
            const bool negative = IsPunct('-');
            if (negative || IsPunct('+'))
                ++m_pos;
            if (At().kind != EFxToken::NUMBER || !ReadNumber(Text(At()), &literal.number))
                return Fail(At(), "default values must be constants; found " + Describe(At()));
            literal.number = negative ? -literal.number : literal.number;
        }
        out->push_back(std::move(literal));
        ++m_pos;
        return true;
    }

    // The constants fit the type: as many numbers as it has components (one
    // fills a scalar, vector or matrix), or one string per element.
    bool CheckValue(const t_fx_type& type, UINT elements, std::vector<t_fx_literal>* value, const t_fx_token& at,
                    const std::string& name)
    {
        const bool strings = type.type == D3DXPT_STRING;
        if (!strings && !FxIsNumeric(type))
            return Fail(at, "'" + name + "' takes no value");
        for (const t_fx_literal& literal : *value)
            if (literal.is_string != strings)
                return Fail(at, "'" + name + (strings ? "' takes strings" : "' takes numbers"));
        const size_t wanted = strings ? std::max(elements, 1u) : FxTypeBytes(type, elements) / 4;
        if (!strings && value->size() == 1 && elements == 0 && type.cls != D3DXPC_STRUCT)
            value->resize(wanted, value->front());
        if (value->size() != wanted)
            return Fail(
                at, "'" + name + "' takes " + std::to_string(wanted) + " values, not " + std::to_string(value->size()));
        return true;
    }

    // < type name = value; ... >
    bool ParseAnnotations(std::vector<t_fx_annotation>* out)
    {
        ++m_pos;
        while (!IsPunct('>')) {
            const t_fx_token& start = At();
            t_fx_annotation annotation;
            if (!ParseType(&annotation.type, false, false))
                return false;
            if (annotation.type.type != D3DXPT_STRING &&
                (!FxIsNumeric(annotation.type) || annotation.type.cls == D3DXPC_STRUCT))
                return Fail(start, "annotations hold numbers and strings");
            if (!ExpectName(&annotation.name, "an annotation name"))
                return false;
            if (IsPunct('[') && (!Expect('[') || !ReadCount(kMaxArrayElements, &annotation.elements) || !Expect(']')))
                return false;
            if (!CheckSize(annotation.type, annotation.elements, annotation.name, start) || !Expect('='))
                return false;
            const t_fx_token& value = At();
            if (!ParseLiteral(&annotation.value, 0) ||
                !CheckValue(annotation.type, annotation.elements, &annotation.value, value, annotation.name) ||
                !Expect(';'))
                return false;
            out->push_back(std::move(annotation));
        }
        ++m_pos;
        return true;
    }

    // technique [name] [<annotations>] { pass ... }
    bool ParseTechnique()
    {
        const uint32_t begin = At().begin;
        ++m_pos;
        t_fx_technique_decl technique;
        if (At().kind == EFxToken::IDENT)
            technique.name = Text(At()), ++m_pos;
        if (IsPunct('<') && !ParseAnnotations(&technique.annotations))
            return false;
        if (!Expect('{'))
            return false;
        while (!IsPunct('}')) {
            if (!IsWordNoCase("pass"))
                return Fail(At(), "expected a pass before " + Describe(At()));
            if (!ParsePass(&technique))
                return false;
        }
        Remove(begin, At().end);
        ++m_pos;
        m_out->techniques.push_back(std::move(technique));
        return true;
    }

    bool ParsePass(t_fx_technique_decl* technique)
    {
        t_fx_pass_decl pass;
        pass.where = At().where;
        ++m_pos;
        if (At().kind == EFxToken::IDENT)
            pass.name = Text(At()), ++m_pos;
        if (IsPunct('<') && !ParseAnnotations(&pass.annotations))
            return false;
        if (!Expect('{'))
            return false;
        while (!IsPunct('}')) {
            if (!ParseState(EFxStateBlock::PASS, &pass.states, &pass, nullptr))
                return false;
        }
        ++m_pos;
        technique->passes.push_back(std::move(pass));
        return true;
    }

    bool ParseSamplerState(t_fx_param_decl* sampler)
    {
        if (!IsWordNoCase("sampler_state"))
            return Fail(At(), "a sampler's value is a sampler_state block, not " + Describe(At()));
        ++m_pos;
        if (!Expect('{'))
            return false;
        while (!IsPunct('}')) {
            if (!ParseState(EFxStateBlock::SAMPLER_STATE, &sampler->sampler_states, nullptr, sampler))
                return false;
        }
        ++m_pos;
        return true;
    }

    // Name[index] = value;
    bool ParseState(EFxStateBlock block, std::vector<t_fx_state>* states, t_fx_pass_decl* pass,
                    t_fx_param_decl* sampler)
    {
        const t_fx_token& name = At();
        if (name.kind != EFxToken::IDENT)
            return Fail(name, "expected a state before " + Describe(name));
        t_fx_state state;
        state.where = name.where;
        state.info = FindFxState(block, Text(name));
        if (!state.info)
            return Fail(name, "unknown state '" + std::string(Text(name)) + "'");
        ++m_pos;
        if (IsPunct('[')) {
            if (block == EFxStateBlock::SAMPLER_STATE || state.info->units == 0)
                return Fail(name, "'" + std::string(Text(name)) + "' takes no index here");
            if (!Expect('[') || !ReadCount(state.info->units, &state.index) || !Expect(']'))
                return false;
        }
        if (!Expect('='))
            return false;
        bool parsed = false;
        switch (state.info->value) {
        case EFxValueKind::SHADER_VALUE:
            parsed = ParseShader(&state, pass);
            break;
        case EFxValueKind::TEXTURE_VALUE:
        case EFxValueKind::SAMPLER_VALUE:
            parsed = IsWordNoCase("NULL") ? (++m_pos, true) : ParseParamRef(&state);
            break;
        default:
            parsed = ParseNumericState(&state);
            break;
        }
        if (!parsed || !Expect(';'))
            return false;
        if (sampler && state.info->kind == EFxStateKind::TEXTURE)
            sampler->sampler_texture = state.param;
        states->push_back(state);
        return true;
    }

    // name, (name) or <name>: a parameter of the kind the state takes.
    bool ParseParamRef(t_fx_state* state)
    {
        const char close = IsPunct('(') ? ')' : IsPunct('<') ? '>' : '\0';
        if (close)
            ++m_pos;
        const t_fx_token& token = At();
        std::string name;
        if (!ExpectName(&name, "a parameter"))
            return false;
        if (close && !Expect(close))
            return false;
        for (size_t i = 0; i < m_out->params.size(); ++i) {
            if (m_out->params[i].name != name)
                continue;
            const t_fx_param_decl& param = m_out->params[i];
            const EFxValueKind want = state->info->value;
            const bool fits = want == EFxValueKind::TEXTURE_VALUE ? FxIsTexture(param.type.type)
                              : want == EFxValueKind::SAMPLER_VALUE
                                  ? FxIsSampler(param.type.type)
                                  : FxIsNumeric(param.type) && param.type.cls != D3DXPC_STRUCT &&
                                        param.type.rows * param.type.columns == 1 && param.elements == 0;
            if (!fits)
                return Fail(token, "parameter '" + name + "' does not fit state '" + state->info->name + "'");
            state->param = int(i);
            return true;
        }
        return Fail(token, "unknown parameter '" + name + "'");
    }

    // Constants (names joined by '|', numbers, TRUE/FALSE) or a parameter.
    bool ParseNumericState(t_fx_state* state)
    {
        const t_fx_state_info& info = *state->info;
        if (IsPunct('(') || IsPunct('<'))
            return ParseParamRef(state);
        for (;;) {
            const t_fx_token& token = At();
            DWORD term = 0;
            double number = 0.0;
            if (IsWordNoCase("TRUE") || IsWordNoCase("FALSE")) {
                number = IsWordNoCase("TRUE") ? 1.0 : 0.0;
                ++m_pos;
            } else if (token.kind == EFxToken::IDENT && FindFxValueName(info, Text(token), &term)) {
                number = double(term);
                ++m_pos;
            } else if (token.kind == EFxToken::IDENT) {
                for (const t_fx_param_decl& param : m_out->params)
                    if (param.name == Text(token))
                        return ParseParamRef(state);
                return Fail(token, "unknown value '" + std::string(Text(token)) + "' of state '" + info.name + "'");
            } else {
                const bool negative = IsPunct('-');
                if (negative)
                    ++m_pos;
                if (At().kind != EFxToken::NUMBER || !ReadNumber(Text(At()), &number))
                    return Fail(At(),
                                "expected a value of state '" + std::string(info.name) + "' before " + Describe(At()));
                number = negative ? -number : number;
                ++m_pos;
            }
            if (info.value == EFxValueKind::FLOAT_VALUE) {
                const float value = float(number);
                std::memcpy(&state->value, &value, sizeof value);
                return true;
            }
            if (!(number > -2147483649.0 && number < 4294967296.0))
                return Fail(token, "value of state '" + std::string(info.name) + "' out of range");
            state->value |= DWORD(int64_t(number));
            if (info.value != EFxValueKind::FLAGS_VALUE || !IsPunct('|'))
                return true;
            ++m_pos;
        }
    }

    // compile <profile> Entry(constant args), NULL
    bool ParseShader(t_fx_state* state, t_fx_pass_decl* pass)
    {
        if (IsWordNoCase("NULL")) {
            ++m_pos;
        } else if (IsWordNoCase("asm")) {
            return Fail(At(), "asm shaders are not supported by this effect layer");
        } else if (!IsWordNoCase("compile")) {
            return Fail(At(), "expected 'compile' or NULL before " + Describe(At()));
        } else {
            ++m_pos;
            t_fx_shader_decl shader;
            shader.where = At().where;
            const t_fx_token& profile = At();
            if (!ExpectName(&shader.profile, "a shader profile"))
                return false;
            if (std::none_of(std::begin(kProfiles), std::end(kProfiles),
                             [&](const char* known) { return SameWord(shader.profile, known); }))
                return Fail(profile, "unknown shader profile '" + shader.profile + "'");
            shader.stage = (shader.profile[0] | 0x20) == 'v' ? EFxStage::VERTEX : EFxStage::PIXEL;
            const EFxStage wanted =
                state->info->kind == EFxStateKind::VERTEX_SHADER ? EFxStage::VERTEX : EFxStage::PIXEL;
            if (shader.stage != wanted)
                return Fail(profile, "profile '" + shader.profile + "' does not fit " + state->info->name);
            if (!ExpectName(&shader.entry, "an entry point") || !ParseShaderArgs(&shader))
                return false;
            state->shader = int(m_out->shaders.size());
            m_out->shaders.push_back(std::move(shader));
        }
        if (pass)
            (state->info->kind == EFxStateKind::VERTEX_SHADER ? pass->vertex_shader : pass->pixel_shader) =
                state->shader;
        return true;
    }

    bool ParseShaderArgs(t_fx_shader_decl* shader)
    {
        if (!Expect('('))
            return false;
        size_t first = m_pos;
        for (int depth = 0;;) {
            const t_fx_token& token = At();
            t_fx_type type;
            const bool constant = token.kind == EFxToken::NUMBER ||
                                  (token.kind == EFxToken::IDENT && (IsWordNoCase("true") || IsWordNoCase("false") ||
                                                                     FxNumericWord(Text(token), &type))) ||
                                  (token.kind == EFxToken::PUNCT && std::strchr("()+-,.", m_out->text[token.begin]));
            if (!constant)
                return Fail(token, "shader arguments must be constants; found " + Describe(token));
            const bool closing = IsPunct(')') && depth == 0;
            if ((closing || (IsPunct(',') && depth == 0))) {
                if (m_pos == first && !(closing && shader->args.empty()))
                    return Fail(token, "missing shader argument");
                if (m_pos > first)
                    shader->args.push_back(TextRange(first, m_pos - 1));
                first = m_pos + 1;
            }
            depth += IsPunct('(') ? 1 : IsPunct(')') ? -1 : 0;
            ++m_pos;
            if (closing)
                return true;
        }
    }

    const std::vector<t_fx_token>& m_tokens;
    CFxSource* m_out;
    t_fx_error* m_error;
    size_t m_pos = 0;
    bool m_row_major = false;  // #pragma pack_matrix(row_major) in force
    uint64_t m_handles = 0;    // of the parameters and annotations so far
    std::set<std::string, std::less<>> m_object_names;
};

}  // namespace

bool ParseEffect(std::string text, const char* main_name, CFxSource* source, t_fx_error* error)
{
    *source = CFxSource();
    *error = t_fx_error();
    source->text = std::move(text);
    std::vector<t_fx_token> tokens;
    if (!LexEffect(source->text, main_name, &tokens, &source->files, error))
        return false;
    return CFxParser(tokens, source, error).Run();
}
