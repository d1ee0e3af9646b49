// The second half of the effect parser (fx_parser_impl.h): parameter tails and sampler registers,
// default values and annotations, techniques, passes, sampler_state blocks, states and shaders.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/d3d9/d3d9_state_types.h"
#include "platform/effect/fx_parser_impl.h"

namespace fx_parse {

namespace {

// ParseShader compares a profile with these names ignoring case, then takes the stage from its
// first letter: 'v' is a vertex shader and anything else a pixel shader. An entry that starts with
// another letter would therefore count as a pixel shader.
const char* const kProfiles[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0", "ps_1_1", "ps_1_2",
                                 "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"};

std::string Unescape(std::string_view quoted)
{
    std::string text;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        // The bound keeps an escape from taking the closing quote as its character: a backslash
        // directly before that quote is kept as a plain backslash.
        if (c == '\\' && i + 2 < quoted.size()) {
            c = quoted[++i];
            c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        text.push_back(c);
    }
    return text;
}

}  // namespace

// Only the 1D, 3D and cube types have words of their own; a texture declared without a dimension
// falls to the default and is treated as 2D.
std::string CFxParser::TextureObjectWord(D3DXPARAMETER_TYPE type)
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

// A sampler declared without a dimension gets an empty suffix, so a caller must be ready for a
// name with nothing appended.
std::string CFxParser::SamplerSuffix(D3DXPARAMETER_TYPE type)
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
bool CFxParser::ParseParameterTail(t_fx_param_decl* decl, bool compiled)
{
    // A sampler may have both a semantic and a register, in either order, so the clauses are read
    // in a loop. Each kind is taken once: the semantic must still be empty and sampler_register
    // still negative, which means not set.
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
        // m_pos is already past the clause, so the token before it is the last one to cut. Without
        // `compiled` the clause is parsed and stored just the same, but the text is left alone.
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
    // Kept so that the cut at the end starts at the '=' itself, whichever kind of value follows.
    const t_fx_token& equals = At();
    ++m_pos;
    if (FxIsSampler(decl->type.type)) {
        if (!ParseSamplerState(decl))
            return false;
    } else if (FxIsTexture(decl->type.type)) {
        return Fail(equals, "textures take no default value");
    } else {
        // The first token of the value is remembered because CheckValue runs after the whole value
        // has been read, and its errors should point at where the value starts.
        const t_fx_token& value = At();
        if (!ParseLiteral(&decl->initial, 0) ||
            !CheckValue(decl->type, decl->elements, &decl->initial, value, decl->name))
            return false;
    }
    // With the semantic and annotations cut above, `float4 c : COLOR = {1, 0, 0, 1};` is left as
    // `float4 c ;` apart from spacing.
    if (compiled)
        Remove(equals.begin, m_tokens[m_pos - 1].end);
    return true;
}

// register(sN) of a sampler: N and the elements after it stay below 16.
bool CFxParser::ParseSamplerRegister(t_fx_param_decl* decl)
{
    // The caller has seen the word `register` but not consumed it.
    ++m_pos;
    if (!Expect('('))
        return false;
    const t_fx_token& token = At();
    // A register such as s3 is a single identifier token. Any other kind of token gives an empty
    // word, which the length test below rejects before word[0] is read.
    const std::string_view word = token.kind == EFxToken::IDENT ? Text(token) : std::string_view();
    double number = -1.0;
    // An element count of 0 means the parameter is not an array; it still takes one register.
    const UINT units = std::max(decl->elements, 1u);
    // The whole array must fit, not just its first element. With 4 elements and 16 registers, s12
    // passes because 12 + 4 = 16, while s13 gives 17 and fails; the message then offers s0 to s12.
    if (word.size() < 2 || (word[0] != 's' && word[0] != 'S') || !ReadNumber(word.substr(1), &number) ||
        number != std::floor(number) || number < 0.0 || number + units > kD3DSamplerCount)
        return Fail(token, "expected a sampler register s0 to s" + std::to_string(kD3DSamplerCount - units) +
                               " before " + Describe(token));
    decl->sampler_register = int(number);
    ++m_pos;
    return Expect(')');
}

// Constants: numbers, true/false, strings, { lists } and constructors.
bool CFxParser::ParseLiteral(std::vector<t_fx_literal>* out, int depth)
{
    // The function calls itself for each nested list or constructor, so this limit also bounds the
    // stack that a hostile or broken text can use.
    if (depth > kMaxLiteralDepth)
        return Fail(At(), "default value nested too deeply");
    const t_fx_token& token = At();
    t_fx_type constructor;
    // Lists and constructors are flattened: their constants are appended to `out` in reading order
    // and the nesting is dropped, so `{ {1, 0}, float2(0, 1) }` gives 1, 0, 0, 1. The
    // constructor's type only serves to recognise it; its own number of arguments is not compared
    // with that type. CheckValue later counts the total.
    if (IsPunct('{') ||
        (token.kind == EFxToken::IDENT && FxNumericWord(Text(token), &constructor) && IsPunct('(', 1))) {
        const char close = IsPunct('{') ? '}' : ')';
        // A list opens with one token, a constructor with two: its type word and the '('.
        m_pos += close == '}' ? 1 : 2;
        while (!IsPunct(close)) {
            if (!ParseLiteral(out, depth + 1))
                return false;
            // A comma may be followed directly by the closing token, so `{1, 2,}` is accepted and
            // holds two constants. Two constants without a comma between them are an error.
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
        // One sign is allowed, and only before a number; expressions are not evaluated here.
        const bool negative = IsPunct('-');
        if (negative || IsPunct('+'))
            ++m_pos;
        if (At().kind != EFxToken::NUMBER || !ReadNumber(Text(At()), &literal.number))
            return Fail(At(), "default values must be constants; found " + Describe(At()));
        literal.number = negative ? -literal.number : literal.number;
    }
    out->push_back(std::move(literal));
    // Strings, words and numbers all arrive here with m_pos on their last token, so one step is
    // enough for each of them.
    ++m_pos;
    return true;
}

// The constants fit the type: as many numbers as it has components (one
// fills a scalar, vector or matrix), or one string per element.
bool CFxParser::CheckValue(const t_fx_type& type, UINT elements, std::vector<t_fx_literal>* value, const t_fx_token& at,
                const std::string& name)
{
    const bool strings = type.type == D3DXPT_STRING;
    if (!strings && !FxIsNumeric(type))
        return Fail(at, "'" + name + "' takes no value");
    // Kinds are checked before the count, so a string among numbers is reported as such and not as
    // a wrong number of values.
    for (const t_fx_literal& literal : *value)
        if (literal.is_string != strings)
            return Fail(at, "'" + name + (strings ? "' takes strings" : "' takes numbers"));
    // Each numeric component takes 4 bytes, so a float4 wants 16 / 4 = 4 numbers. A string that is
    // not an array wants one value.
    const size_t wanted = strings ? std::max(elements, 1u) : FxTypeBytes(type, elements) / 4;
    // One constant is copied to all components, so `float4 c = 2;` becomes 2, 2, 2, 2, and `{2}`
    // does the same because lists are already flattened. Arrays and structs must be written out in
    // full.
    if (!strings && value->size() == 1 && elements == 0 && type.cls != D3DXPC_STRUCT)
        value->resize(wanted, value->front());
    if (value->size() != wanted)
        return Fail(
            at, "'" + name + "' takes " + std::to_string(wanted) + " values, not " + std::to_string(value->size()));
    return true;
}

// < type name = value; ... >
bool CFxParser::ParseAnnotations(std::vector<t_fx_annotation>* out)
{
    // The caller has checked for the '<'. No text is cut here: ParseParameterTail and
    // ParseTechnique remove the annotations as part of their own ranges.
    ++m_pos;
    while (!IsPunct('>')) {
        const t_fx_token& start = At();
        t_fx_annotation annotation;
        if (!ParseType(&annotation.type, false, false))
            return false;
        // Strings must be let through first, since they are not numeric; textures, samplers and
        // other objects are refused, as are structs.
        if (annotation.type.type != D3DXPT_STRING &&
            (!FxIsNumeric(annotation.type) || annotation.type.cls == D3DXPC_STRUCT))
            return Fail(start, "annotations hold numbers and strings");
        if (!ExpectName(&annotation.name, "an annotation name"))
            return false;
        if (IsPunct('[') && (!Expect('[') || !ReadCount(kMaxArrayElements, &annotation.elements) || !Expect(']')))
            return false;
        // Unlike a parameter's default, an annotation's value is required.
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
bool CFxParser::ParseTechnique()
{
    // Remembered before anything is consumed, because the whole technique is cut from here to its
    // closing brace in one edit. The parsers called for its passes, states and annotations
    // therefore record no edits themselves.
    const uint32_t begin = At().begin;
    ++m_pos;
    t_fx_technique_decl technique;
    // The name is optional; without one it stays empty.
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
    // This must come before the step past the brace, while At() is still the '}' that ends the
    // range.
    Remove(begin, At().end);
    ++m_pos;
    m_out->techniques.push_back(std::move(technique));
    return true;
}

// The caller has checked for the word `pass`. The pass is built locally and added to the technique
// only once its closing brace is reached, so a failed parse leaves no half-read pass there.
bool CFxParser::ParsePass(t_fx_technique_decl* technique)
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
        // The pass is handed down besides its state list so that ParseShader can also record the
        // shader's index in it.
        if (!ParseState(EFxStateBlock::PASS, &pass.states, &pass, nullptr))
            return false;
    }
    ++m_pos;
    technique->passes.push_back(std::move(pass));
    return true;
}

// Reads the block after a sampler's '='. There is no pass here, so ParseState gets a null one, and
// gets the sampler so that it can note which texture is bound.
bool CFxParser::ParseSamplerState(t_fx_param_decl* sampler)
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
bool CFxParser::ParseState(EFxStateBlock block, std::vector<t_fx_state>* states, t_fx_pass_decl* pass,
                t_fx_param_decl* sampler)
{
    const t_fx_token& name = At();
    if (name.kind != EFxToken::IDENT)
        return Fail(name, "expected a state before " + Describe(name));
    t_fx_state state;
    state.where = name.where;
    // The same word is looked up by block, so a name is accepted only if it is a state of a pass
    // or of a sampler_state, whichever is being read.
    state.info = FindFxState(block, Text(name));
    if (!state.info)
        return Fail(name, "unknown state '" + std::string(Text(name)) + "'");
    ++m_pos;
    if (IsPunct('[')) {
        // An index is refused inside sampler_state, where the block already belongs to one
        // sampler, and for states whose `units` is 0.
        if (block == EFxStateBlock::SAMPLER_STATE || state.info->units == 0)
            return Fail(name, "'" + std::string(Text(name)) + "' takes no index here");
        if (!Expect('[') || !ReadCount(state.info->units, &state.index) || !Expect(']'))
            return false;
    }
    if (!Expect('='))
        return false;
    bool parsed = false;
    // The state's value kind, not the text that follows, chooses the syntax to expect.
    switch (state.info->value) {
    case EFxValueKind::SHADER_VALUE:
        parsed = ParseShader(&state, pass);
        break;
    case EFxValueKind::TEXTURE_VALUE:
    case EFxValueKind::SAMPLER_VALUE:
        // NULL is consumed and leaves state.param as it was initialised, so no parameter is bound.
        parsed = IsWordNoCase("NULL") ? (++m_pos, true) : ParseParamRef(&state);
        break;
    default:
        parsed = ParseNumericState(&state);
        break;
    }
    if (!parsed || !Expect(';'))
        return false;
    // The texture is kept in the state list and also directly on the sampler. If a block assigns
    // it twice, the later assignment decides sampler_texture.
    if (sampler && state.info->kind == EFxStateKind::TEXTURE)
        sampler->sampler_texture = state.param;
    states->push_back(state);
    return true;
}

// name, (name) or <name>: a parameter of the kind the state takes.
bool CFxParser::ParseParamRef(t_fx_state* state)
{
    // The opening token decides which closing one is required; '\0' stands for a bare name, which
    // needs none.
    const char close = IsPunct('(') ? ')' : IsPunct('<') ? '>' : '\0';
    if (close)
        ++m_pos;
    const t_fx_token& token = At();
    std::string name;
    if (!ExpectName(&name, "a parameter"))
        return false;
    if (close && !Expect(close))
        return false;
    // Only parameters read so far are in the list, so a texture must be declared above the sampler
    // that names it.
    for (size_t i = 0; i < m_out->params.size(); ++i) {
        if (m_out->params[i].name != name)
            continue;
        const t_fx_param_decl& param = m_out->params[i];
        const EFxValueKind want = state->info->value;
        // Texture and sampler states need a parameter of that class. Other states need a single
        // number: a float fits, while a float4, a struct or an array does not.
        const bool fits = want == EFxValueKind::TEXTURE_VALUE ? FxIsTexture(param.type.type)
                          : want == EFxValueKind::SAMPLER_VALUE
                              ? FxIsSampler(param.type.type)
                              : FxIsNumeric(param.type) && param.type.cls != D3DXPC_STRUCT &&
                                    param.type.rows * param.type.columns == 1 && param.elements == 0;
        if (!fits)
            return Fail(token, "parameter '" + name + "' does not fit state '" + state->info->name + "'");
        // An index is stored, not a pointer, since pointers into the vector would be invalidated
        // when later parameters make it grow.
        state->param = int(i);
        return true;
    }
    return Fail(token, "unknown parameter '" + name + "'");
}

// Constants (names joined by '|', numbers, TRUE/FALSE) or a parameter.
bool CFxParser::ParseNumericState(t_fx_state* state)
{
    const t_fx_state_info& info = *state->info;
    if (IsPunct('(') || IsPunct('<'))
        return ParseParamRef(state);
    // Each turn reads one term; only a flags state that is followed by '|' goes round again.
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
            // This search only asks whether the name exists. m_pos has not moved, so ParseParamRef
            // reads the same token again and checks that the parameter fits.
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
        // A float is stored as its bit pattern in the DWORD, so 1.0 becomes 0x3F800000 and not 1.
        // It is a single term: a '|' after it is left for ParseState, which then misses its ';'.
        if (info.value == EFxValueKind::FLOAT_VALUE) {
            const float value = float(number);
            std::memcpy(&state->value, &value, sizeof value);
            return true;
        }
        // Both signed and unsigned 32-bit values are allowed. The test is written as a negated
        // range so that NaN, for which every comparison is false, is refused too.
        if (!(number > -2147483649.0 && number < 4294967296.0))
            return Fail(token, "value of state '" + std::string(info.name) + "' out of range");
        // Going through int64_t keeps negative numbers defined: -1 becomes 0xFFFFFFFF, whereas
        // converting a negative double straight to an unsigned type is undefined. Fractions are
        // dropped, and flags add up by OR, so `1 | 8` gives 9.
        state->value |= DWORD(int64_t(number));
        if (info.value != EFxValueKind::FLAGS_VALUE || !IsPunct('|'))
            return true;
        ++m_pos;
    }
}

// compile <profile> Entry(constant args), NULL
bool CFxParser::ParseShader(t_fx_state* state, t_fx_pass_decl* pass)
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
        // Setting bit 0x20 turns an ASCII capital into its small letter, so VS_3_0 is a vertex
        // profile just like vs_3_0.
        shader.stage = (shader.profile[0] | 0x20) == 'v' ? EFxStage::VERTEX : EFxStage::PIXEL;
        const EFxStage wanted =
            state->info->kind == EFxStateKind::VERTEX_SHADER ? EFxStage::VERTEX : EFxStage::PIXEL;
        if (shader.stage != wanted)
            return Fail(profile, "profile '" + shader.profile + "' does not fit " + state->info->name);
        if (!ExpectName(&shader.entry, "an entry point") || !ParseShaderArgs(&shader))
            return false;
        // The index is taken before the push, so it is that of the shader about to be added. By
        // now the arguments have parsed, so the list holds only complete shaders.
        state->shader = int(m_out->shaders.size());
        m_out->shaders.push_back(std::move(shader));
    }
    // This runs for NULL as well, so a later NULL in the same pass replaces an earlier compiled
    // shader.
    if (pass)
        (state->info->kind == EFxStateKind::VERTEX_SHADER ? pass->vertex_shader : pass->pixel_shader) =
            state->shader;
    return true;
}

// Splits the arguments at the commas outside inner parentheses and keeps each as source text,
// without evaluating it. `(float2(1, 2), 3)` gives "float2(1, 2)" and "3".
bool CFxParser::ParseShaderArgs(t_fx_shader_decl* shader)
{
    if (!Expect('('))
        return false;
    size_t first = m_pos;
    for (int depth = 0;;) {
        const t_fx_token& token = At();
        t_fx_type type;
        // Only numbers, true/false, numeric type words and the punctuation listed here may appear.
        // Parameter names and operators such as '*' are refused.
        const bool constant = token.kind == EFxToken::NUMBER ||
                              (token.kind == EFxToken::IDENT && (IsWordNoCase("true") || IsWordNoCase("false") ||
                                                                 FxNumericWord(Text(token), &type))) ||
                              (token.kind == EFxToken::PUNCT && std::strchr("()+-,.", m_out->text[token.begin]));
        if (!constant)
            return Fail(token, "shader arguments must be constants; found " + Describe(token));
        const bool closing = IsPunct(')') && depth == 0;
        if ((closing || (IsPunct(',') && depth == 0))) {
            // m_pos equals `first` when no token has been read since the last separator. That is
            // allowed only for an empty list, so `()` passes while `(1,)` and `(,1)` fail.
            if (m_pos == first && !(closing && shader->args.empty()))
                return Fail(token, "missing shader argument");
            if (m_pos > first)
                shader->args.push_back(TextRange(first, m_pos - 1));
            first = m_pos + 1;
        }
        // The depth changes only after the separator test, so the outer ')' is still seen at depth
        // 0 and an inner one at depth 1 or more.
        depth += IsPunct('(') ? 1 : IsPunct(')') ? -1 : 0;
        ++m_pos;
        if (closing)
            return true;
    }
}

}  // namespace fx_parse
