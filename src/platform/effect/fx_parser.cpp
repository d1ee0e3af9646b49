/*
 * Parses a token list by recursive descent into a CFxSource of structs, functions, parameters and
 * text edits. ParseEffect lexes the text and starts CFxParser::Run, which calls TopLevel until the
 * END token; from there control goes to techniques, structs or declarations, and a declaration
 * turns out to be a function, a skipped constant or a list of parameters. All methods share the
 * position m_pos and return false after recording an error through Fail. The source text is not
 * modified: whatever the compiler must not see, or must see differently, is noted as an edit.
 */
#include "platform/effect/fx_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/effect/fx_parser_impl.h"

namespace fx_parse {

namespace {

struct t_object_word {
    const char* name;
    D3DXPARAMETER_TYPE type;
};
// SamplerComparisonState shares its type with sampler2D; ParseType tells them apart by the
// comparison flag.
const t_object_word kObjectWords[] = {
    {"string", D3DXPT_STRING},       {"texture", D3DXPT_TEXTURE},         {"texture1D", D3DXPT_TEXTURE1D},
    {"texture2D", D3DXPT_TEXTURE2D}, {"texture3D", D3DXPT_TEXTURE3D},     {"textureCUBE", D3DXPT_TEXTURECUBE},
    {"sampler", D3DXPT_SAMPLER},     {"sampler1D", D3DXPT_SAMPLER1D},     {"sampler2D", D3DXPT_SAMPLER2D},
    {"sampler3D", D3DXPT_SAMPLER3D}, {"samplerCUBE", D3DXPT_SAMPLERCUBE}, {"SamplerComparisonState", D3DXPT_SAMPLER2D},
};

}  // namespace

bool ReadNumber(std::string_view text, double* value)
{
    std::string digits(text);
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    // In hex, F is a digit and not a suffix: "0xFF" is 255, while "1.5f" drops its f and is 1.5.
    const char* suffixes = hex ? "uUlL" : "fFhHlLuU";
    // Keeps at least one character, so the checks below have something to look at.
    while (digits.size() > 1 && std::strchr(suffixes, digits.back()))
        digits.pop_back();
    char* end = nullptr;
    if (hex) {
        *value = double(std::strtoull(digits.c_str() + 2, &end, 16));
        // "0x" with nothing but suffixes behind it has no digits left and is refused, as is text
        // that strtoull did not read to its end.
        return digits.size() > 2 && *end == '\0';
    }
    *value = std::strtod(digits.c_str(), &end);
    return !digits.empty() && *end == '\0';
}

CFxParser::CFxParser(const std::vector<t_fx_token>& tokens, CFxSource* out, t_fx_error* error)
    : m_tokens(tokens), m_out(out), m_error(error)
{
}

bool CFxParser::Run()
{
    // Names written before a '.': texture parameters used as objects
    // (Map.SampleCmp) keep a declaration for the compiler.
    for (size_t k = 0; k + 1 < m_tokens.size(); ++k)
        if (m_tokens[k].kind == EFxToken::IDENT && m_tokens[k + 1].kind == EFxToken::PUNCT &&
            m_out->text[m_tokens[k + 1].begin] == '.')
            m_object_names.emplace(Text(m_tokens[k]));
    // Relies on each successful TopLevel call having moved past at least one token.
    while (At().kind != EFxToken::END) {
        if (!TopLevel())
            return false;
    }
    // Edits are recorded out of text order, for example a whole declaration is removed after its
    // names were handled. The stable sort keeps the recorded order for edits at the same byte.
    std::stable_sort(m_out->edits.begin(), m_out->edits.end(),
                     [](const t_fx_edit& a, const t_fx_edit& b) { return a.begin < b.begin; });
    return true;
}

std::string CFxParser::Describe(const t_fx_token& token) const
{
    return token.kind == EFxToken::END ? "the end of the file" : "'" + std::string(Text(token)) + "'";
}

bool CFxParser::Fail(const t_fx_token& at, const std::string& message)
{
    // The first error wins, so a caller may report a more general one on the way out without
    // hiding the cause. The false result lets callers write "return Fail(...)".
    if (m_error->message.empty()) {
        m_error->where = at.where;
        m_error->message = message;
    }
    return false;
}

bool CFxParser::Expect(char c)
{
    // On a mismatch the position stays on the offending token, which the message then describes.
    if (IsPunct(c)) {
        ++m_pos;
        return true;
    }
    return Fail(At(), std::string("expected '") + c + "' before " + Describe(At()));
}

bool CFxParser::ExpectName(std::string* name, const char* what)
{
    if (At().kind != EFxToken::IDENT)
        return Fail(At(), std::string("expected ") + what + " before " + Describe(At()));
    *name = Text(At());
    ++m_pos;
    return true;
}

bool CFxParser::ReadCount(UINT limit, UINT* count)
{
    double value = 0.0;
    // The limit is exclusive: ReadCount(5, ...) accepts 0 to 4. "4.0" passes as a whole number and
    // "2.5" does not; the negated comparison also turns away NaN.
    if (At().kind != EFxToken::NUMBER || !ReadNumber(Text(At()), &value) || !(value >= 0.0) ||
        value >= double(limit) || value != std::floor(value))
        return Fail(At(), "expected a whole number below " + std::to_string(limit) + ", found " + Describe(At()));
    *count = UINT(value);
    ++m_pos;
    return true;
}

bool CFxParser::CheckSize(const t_fx_type& type, UINT elements, const std::string& name, const t_fx_token& at)
{
    // The limits per value are checked before its handles join the running total, which covers the
    // whole effect and not just this parameter.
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
void CFxParser::Replace(uint32_t begin, uint32_t end, std::string text)
{
    const std::string_view removed = std::string_view(m_out->text).substr(begin, end - begin);
    // Newlines inside the removed range are put back behind the replacement, so that the lines
    // after it keep their numbers in the compiler's messages.
    text.append(size_t(std::count(removed.begin(), removed.end(), '\n')), '\n');
    m_out->edits.push_back({begin, end, std::move(text)});
}

bool CFxParser::TopLevel()
{
    const t_fx_token& token = At();
    if (token.kind == EFxToken::PACK_ROW_MAJOR || token.kind == EFxToken::PACK_COLUMN_MAJOR) {
        // Holds for matrix types parsed from here on, until the next such token; types already
        // parsed keep their order.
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
    // The brace is checked too, because "struct Name variable;" is a declaration that uses the
    // struct and goes to ParseDeclaration.
    if (IsWord("struct") && At(1).kind == EFxToken::IDENT && IsPunct('{', 2))
        return ParseStruct();
    return ParseDeclaration();
}

bool CFxParser::ParseTemplateType(t_fx_type* type, bool matrix)
{
    ++m_pos;
    type->type = D3DXPT_FLOAT;
    // Without a '<' these defaults stand: "vector" is a float4 and "matrix" a float4x4. The column
    // order is provisional, as ParseType may switch it to rows.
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
    // Rows come first: "matrix<int, 2, 3>" has 2 rows and 3 columns.
    if (matrix && (!Expect(',') || !ReadCount(5, &type->rows)))
        return false;
    if (!Expect(',') || !ReadCount(5, &type->columns) || !Expect('>'))
        return false;
    // ReadCount lets 0 through, so it is refused here.
    if (type->rows == 0 || type->columns == 0)
        return Fail(At(), "vectors and matrices have 1 to 4 rows and columns");
    return true;
}

// Tries the template forms, numeric words, void and object words in that order and takes anything
// else for a struct name, so a built-in word wins over a struct called the same. On success m_pos
// is behind the type.
bool CFxParser::ParseType(t_fx_type* type, bool row_major, bool column_major)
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
        // The keyword is optional in front of a struct name: "struct Light" and "Light" lead to
        // the same lookup.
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
bool CFxParser::ParseStruct()
{
    // TopLevel has already matched the keyword, the name and the '{', so they are stepped over
    // without another check.
    ++m_pos;
    t_fx_type type;
    type.cls = D3DXPC_STRUCT;
    type.struct_name = Text(At());
    if (FindStruct(type.struct_name))
        return Fail(At(), "struct '" + type.struct_name + "' is defined twice");
    m_pos += 2;
    while (!IsPunct('}')) {
        bool row_major = false, column_major = false;
        // Interpolation modifiers are accepted and forgotten; the matrix order is the one thing
        // kept for the member's type.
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
        // One type may declare several members, as in "float a, b[2];", each with its own array
        // size and semantic.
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
            // Checked after each member, so a struct is within the limits before it is recorded
            // and other structs can nest it.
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
    // Recorded after its members are parsed, so the struct is not yet in the list while its own
    // members are looked up.
    m_out->structs.push_back(std::move(type));
    return Expect(';');
}

// Declarations: functions and global variables.
bool CFxParser::ParseDeclaration()
{
    // Start of the whole declaration, modifiers included; ParseParameters removes from here when
    // nothing of it is compiled.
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
    // ParseType leaves m_pos behind the type, so this is its last token. The range matters for
    // types of several tokens such as "vector<float, 4>".
    const size_t type_last = m_pos - 1;
    if (At().kind != EFxToken::IDENT)
        return Fail(At(), "expected a name before " + Describe(At()));
    // A '(' after the name tells a function from a variable.
    if (IsPunct('(', 1))
        return ParseFunction(type_first, type_last);
    // Static and const globals are not parameters: they stay in the text as written, and the
    // parser just moves past them.
    if (is_static || is_const)
        return SkipStatement();
    return ParseParameters(first, type_first, type_last, type, shared, dropped);
}

bool CFxParser::SkipStatement()
{
    int depth = 0;
    // A ';' ends the statement at depth 0 only; brackets of initializers and calls are counted so
    // that one inside them does not.
    while (depth > 0 || !IsPunct(';')) {
        if (At().kind == EFxToken::END)
            return Fail(At(), "expected ';' before the end of the file");
        depth += IsPunct('{') || IsPunct('(') ? 1 : IsPunct('}') || IsPunct(')') ? -1 : 0;
        ++m_pos;
    }
    ++m_pos;
    return true;
}

bool CFxParser::AddFunctionParam(t_fx_function* function, size_t first, size_t end)
{
    // `end` is the token behind the parameter, so an empty range is what "f()" gives, and also
    // what a stray comma gives.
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
    // What lies between the leading modifiers and the name is the type's text: "in float3 n :
    // NORMAL" leaves "float3". It stays empty if there is nothing between them.
    size_t type_first = first;
    while (type_first < name_index && IsParamModifier(type_first))
        ++type_first;
    if (type_first < name_index)
        param.type_text = TextRange(type_first, name_index - 1);
    double count = 0.0;
    // `k` stands on the token that ended the name scan. A size is taken when it is a literal
    // number of at least 1 and below kMaxArrayElements.
    if (k + 2 < end && IsPunctAt(k, '[') && m_tokens[k + 1].kind == EFxToken::NUMBER &&
        ReadNumber(Text(m_tokens[k + 1]), &count) && count >= 1.0 && count < kMaxArrayElements)
        param.elements = UINT(count);
    // Continues behind the name, passing over an array size or default value, and takes the first
    // ':' that an identifier follows.
    for (; k < end; ++k)
        if (IsPunctAt(k, ':') && k + 1 < end && m_tokens[k + 1].kind == EFxToken::IDENT) {
            param.semantic = Text(m_tokens[k + 1]);
            break;
        }
    function->params.push_back(std::move(param));
    return true;
}

bool CFxParser::IsParamModifier(size_t index) const
{
    static const char* const kModifiers[] = {"in",     "out",       "inout",           "uniform",
                                             "const",  "linear",    "centroid",        "nointerpolation",
                                             "sample", "row_major", "column_major",    "noperspective",
                                             "precise"};
    return std::any_of(std::begin(kModifiers), std::end(kModifiers),
                       [&](const char* word) { return IsWordAt(index, word); });
}

// type name(params) [: semantic] { body } or ;
bool CFxParser::ParseFunction(size_t type_first, size_t type_last)
{
    t_fx_function function;
    function.return_type = TextRange(type_first, type_last);
    function.name = Text(At());
    // Steps over the name and the '(' that ParseDeclaration saw.
    m_pos += 2;
    size_t param_first = m_pos;
    // Commas split parameters only outside nested parentheses and template brackets:
    // "vector<float, 3> n, float k" is cut at its second comma.
    int depth = 0, angle = 0;
    for (;;) {
        if (At().kind == EFxToken::END)
            return Fail(At(), "expected ')' before the end of the file");
        if (IsPunct('(')) {
            ++depth;
        } else if (IsPunct(')') && depth > 0) {
            --depth;
        } else if (IsPunct(')')) {
            // The closing ')' ends the last parameter; for "f()" the range is empty.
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
        // The first token is the '{', which raises the count to 1, and the body ends where it
        // returns to 0. The body is not parsed further; braces in comments or strings cannot
        // disturb the count, as they are not tokens of their own.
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
    // A prototype ending in ';' is recorded the same way as a definition.
    m_out->functions.push_back(std::move(function));
    return true;
}

// Parameters: one declaration with one or more names.
bool CFxParser::ParseParameters(size_t first, size_t type_first, size_t type_last, const t_fx_type& type, bool shared,
                     const std::vector<size_t>& dropped)
{
    // The class is checked as well because ParseStruct sets no component type for a struct.
    if (type.type == D3DXPT_VOID && type.cls != D3DXPC_STRUCT)
        return Fail(m_tokens[type_first], "a parameter cannot be void");
    const bool numeric = FxIsNumeric(type);
    const bool sampler = FxIsSampler(type.type);
    const bool compiled = numeric || sampler;  // stays in the compiler's text
    // Integer and bool values are declared as floats for the compiler and cast back where they are
    // used. "int2 Size;" becomes "float2 Size_fxcast;" with the macro "#define Size
    // ((int2)Size_fxcast)".
    const bool cast = numeric && type.cls != D3DXPC_STRUCT && type.type != D3DXPT_FLOAT;
    if (compiled) {
        // Modifiers and the type are edited once, before the loop, because all names of the
        // declaration share them.
        for (size_t k : dropped)
            Remove(m_tokens[k].begin, m_tokens[k].end);
        if (cast)
            Replace(m_tokens[type_first].begin, m_tokens[type_last].end, "float" + FxDimsText(type));
        // A comparison sampler keeps its own word, which the compiler needs to tell it from a
        // plain sampler.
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
            // The ']' has just been read, so the token two back is the size.
            if (decl.elements == 0)
                return Fail(m_tokens[m_pos - 2], "arrays need at least one element");
            if (IsPunct('['))
                return Fail(At(), "parameters have one array dimension at most");
        }
        // End of the name or of its ']'. The register binding goes here, ahead of any semantic,
        // annotation or initial value.
        decl.placement_offset = m_tokens[m_pos - 1].end;
        decl.hlsl_name = decl.name;
        // An array keeps its name and gets no macro, so its elements are read as floats.
        if (cast && decl.elements == 0) {
            decl.hlsl_name = decl.name + "_fxcast";
            Replace(m_tokens[name_index].begin, m_tokens[name_index].end, decl.hlsl_name);
            const char* base = type.type == D3DXPT_BOOL ? "bool" : "int";
            m_out->cast_macros +=
                "#define " + decl.name + " ((" + base + FxDimsText(type) + ")" + decl.hlsl_name + ")\n";
        }
        // The size is checked before the tail is parsed; after the tail the position must be on
        // ',' or ';'.
        if (!CheckSize(decl.type, decl.elements, decl.name, m_tokens[name_index]) ||
            !ParseParameterTail(&decl, compiled))
            return false;
        // The texture's own declaration is removed below, so one used with a '.' is collected here
        // as an object declaration to be put back.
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
    // Takes out everything from the first modifier through the ';', with all names of the
    // declaration.
    if (!compiled)
        Remove(m_tokens[first].begin, At().end);
    // An insertion behind the ';', so it lies outside the range removed above. It is pushed
    // directly, as there are no newlines to keep.
    if (!objects.empty())
        m_out->edits.push_back({At().end, At().end, objects});
    ++m_pos;
    return true;
}

}  // namespace fx_parse

bool ParseEffect(std::string text, const char* main_name, CFxSource* source, t_fx_error* error)
{
    *source = CFxSource();
    *error = t_fx_error();
    // Moved into its final place before lexing, because token offsets refer to source->text. If
    // parsing fails, the source holds whatever was read up to the error.
    source->text = std::move(text);
    std::vector<t_fx_token> tokens;
    if (!LexEffect(source->text, main_name, &tokens, &source->files, error))
        return false;
    return fx_parse::CFxParser(tokens, source, error).Run();
}
