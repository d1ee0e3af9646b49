// Reading a shader script into a CShader: one pass over the tokens by
// recursive descent, one token of look-ahead given back to the lexer, and
// the first error ending the read.
#include "core/materials/ai_material_mgr.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/token_number.h"
#include "foundation/os/ui.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/shader/shader_lexer.h"
#include "render/shader/shader_waves.h"

#include <optional>

namespace {

constexpr const char* kBody = "CShader::ParseShaderBody";
constexpr const char* kPassStage = "CShader::ParsePassStage():";
constexpr const char* kFields = "CShader::MTexStageParseFields():";
constexpr const char* kWave = "CShader::ParseWave():";
constexpr const char* kTCMod = "CShader::ParseTCMod():";
constexpr const char* kCondExpr = "CShader::ParseCondExpr():";
constexpr const char* kSkipInput = "CShader::SkipInput():";

// A token read from the stream whose text is freed when it goes (unless given back).
struct t_held_token {
    // Declaring one reads a token at once, so the order of declarations is the order of the
    // script.
    explicit t_held_token(CIStream* stream) : token(stream->NextToken()) {}
    // Since the text is freed here, whatever must outlive the token has to be copied out of its
    // text before the scope ends.
    ~t_held_token() { token.Clear(); }
    // A copy would free the same text a second time, so copying is ruled out.
    t_held_token(const t_held_token&) = delete;
    t_held_token& operator=(const t_held_token&) = delete;
    int Code() const { return token.kind; }
    bool IsText() const { return token.kind == ST_STRING || token.kind == ST_IDENTIFIER; }
    // Gives the token back to the stream's lexer, which then owns its text.
    void PushBack(CIStream* stream)
    {
        stream->GetLexer()->UngetToken(token);
        // Emptying the token keeps the destructor from freeing text that now belongs to the lexer.
        token = CToken();
    }
    CToken token;
};

// The next token's code (its text freed).
int NextCode(CIStream* stream)
{
    // The token is used up even when the caller finds the wrong code, so this suits places where a
    // mismatch ends the read or the token may be dropped.
    t_held_token token(stream);
    return token.Code();
}

bool NextInteger(CIStream* stream, int32_t* value)
{
    t_held_token token(stream);
    if (token.Code() != ST_INTEGER)
        return false;
    *value = token.token.value.i;
    return true;
}

// A number where REALD is accepted too.
bool NextNumberD(CIStream* stream, float* value)
{
    t_held_token token(stream);
    return TokenAsFloat(token.token, true, value);
}

const char* StreamName(CIStream* stream)
{
    const char* name = stream->GetName();
    // The name goes into "%s" messages and into m_script_path, neither of which may be given a
    // null pointer.
    return name ? name : "";
}

// A keyword and the code it stands for in its place.
struct t_code {
    int keyword;
    int code;
};

template <int N>
int FindCode(const t_code (&table)[N], int keyword)
{
    // Callers test for a negative result because 0 is a valid code in several tables. Table codes
    // must therefore not be negative as int, which also rules out a surface flag in the top bit.
    for (const t_code& entry : table) {
        if (entry.keyword == keyword)
            return entry.code;
    }
    return -1;
}

const t_code kBlendCodes[] = {
    {SK_ZERO, 0},         {SK_ONE, 1},          {SK_SRCCOLOR, 2},      {SK_INVSRCCOLOR, 3},  {SK_DSTCOLOR, 4},
    {SK_INVDSTCOLOR, 5},  {SK_SRCALPHA, 6},     {SK_INVSRCALPHA, 7},   {SK_DESTALPHA, 8},    {SK_INVDESTALPHA, 9},
    {SK_SRCALPHASAT, 10}, {SK_BOTHSRCALPHA, 11}, {SK_BOTHINVSRCALPHA, 12},
};
const t_code kTextureOps[] = {
    {SK_TOP_DISABLE, 0},          {SK_TOP_COPYPREV, 1},       {SK_TOP_COPYCURRENT, 2},
    {SK_TOP_INVCOPYPREV, 3},      {SK_TOP_INVCOPYCURRENT, 4}, {SK_TOP_ADD, 5},
    {SK_TOP_ADDSIGNED, 6},        {SK_TOP_ADDSIGNED2, 7},     {SK_TOP_ADDSMOOTH, 8},
    {SK_TOP_SUB, 9},              {SK_TOP_MUL, 10},           {SK_TOP_MUL2, 11},
    {SK_TOP_MUL4, 12},            {SK_TOP_BLENDDIFFUSEALPHA, 13}, {SK_TOP_BLENDTEXTUREALPHA, 14},
    {SK_TOP_BLENDCURRENTALPHA, 15}, {SK_TOP_DOTPRODUCT3, 16}, {SK_TOP_MODULATEALPHA, 17},
    {SK_TOP_REPLICATEALPHA, 18},  {SK_TOP_USER, 19},
};
// Must stay equal to the code of SK_TOP_USER in the table above; ParseStageHeader uses it to
// decide whether two more keywords follow.
constexpr int kTopUser = 19;
const t_code kColorOps[] = {
    {SK_COLOROP_DISABLE, 0},   {SK_COLOROP_COPY, 1},      {SK_COLOROP_COPYPREV, 2},
    {SK_COLOROP_MODULATE, 3},  {SK_COLOROP_MODULATE2, 4}, {SK_COLOROP_MODULATE4, 5},
    {SK_COLOROP_ADD, 6},       {SK_COLOROP_SUBTRACT, 7},  {SK_COLOROP_ALPHABLEND, 8},
};
const t_code kAlphaOps[] = {
    {SK_ALPHAOP_COPY, 0}, {SK_ALPHAOP_COPYPREV, 1}, {SK_ALPHAOP_MODULATE, 2}, {SK_ALPHAOP_ADD, 3},
    {SK_ALPHAOP_SUBTRACT, 4},
};
const t_code kCompares[] = {
    {SK_CMP_NEVER, 0},   {SK_CMP_LESS, 1},     {SK_CMP_EQUAL, 2},        {SK_CMP_LESSEQUAL, 3},
    {SK_CMP_GREATER, 4}, {SK_CMP_NOTEQUAL, 5}, {SK_CMP_GREATEREQUAL, 6}, {SK_CMP_ALWAYS, 7},
};
const t_code kStageArgs[] = {
    {SK_TEXTUREARG_CURRENT, SARG_CURRENT}, {SK_TEXTUREARG_DIFFUSE, SARG_DIFFUSE},
    {SK_TEXTUREARG_TEXTURE, SARG_TEXTURE}, {SK_TEXTUREARG_TEXFACTOR, SARG_TFACTOR},
};
// The codes are indexes into the stage's args array: 0 and 1 for colour, 2 and 3 for alpha.
const t_code kArgSlots[] = {{SK_COLORARG1, 0}, {SK_COLORARG2, 1}, {SK_ALPHAARG1, 2}, {SK_ALPHAARG2, 3}};
// Minification and magnification have no "off" state here, so NONE gives the same code as POINT.
// The mip table keeps them apart, as 0 and 1, which is why there are two tables.
const t_code kMinMagFilters[] = {{SK_FILTERNONE, 1}, {SK_FILTERPOINT, 1}, {SK_NONE, 1}, {SK_FILTERLINEAR, 2}};
const t_code kMipFilters[] = {{SK_FILTERNONE, 0}, {SK_NONE, 0}, {SK_FILTERPOINT, 1}, {SK_FILTERLINEAR, 2}};
const t_code kAddressModes[] = {{SK_WRAP, 0}, {SK_CLAMP, 1}, {SK_MIRROR, 2}, {SK_BORDER, 3}};
// Must match the code of SK_BORDER above, as this mode alone is followed by three more integers.
constexpr int kAddressBorder = 3;
const t_code kBodyFlags[] = {
    {SK_DONT_BLOCK_LOF, SURFACE_DONT_BLOCK_LOF},
    {SK_DONT_BLOCK_LOS, SURFACE_DONT_BLOCK_LOS},
    {SK_DONT_CAST_SHADOWS, SURFACE_DONT_CAST_SHADOWS},
    {SK_DONT_RECEIVE_SHADOWS, SURFACE_DONT_RECEIVE_SHADOWS},
    {SK_INVISIBLE, SURFACE_INVISIBLE},
    {SK_NOCOLLISIONS, SURFACE_NOCOLLISIONS},
    {SK_REPLICATE_GEOMETRY, SURFACE_REPLICATE_GEOMETRY},
    {SK_SKIP_VFOG, SURFACE_SKIP_VFOG},
    {SK_USE_FF_PIPELINE, SURFACE_USE_FF_PIPELINE},
    {SK_ZERO_BIAS_SHADOWS, SURFACE_ZERO_BIAS_SHADOWS},
};
// Pass keywords that only set a pass flag (and a surface flag).
struct t_pass_flag {
    int keyword;
    uint32_t pass_flag;
    // Zero when the keyword has no effect on the shader as a whole.
    uint32_t surface_flag;
};
const t_pass_flag kPassFlags[] = {
    {SK_ALPHATESTING, SPASS_ALPHATEST, SURFACE_ALPHATEST},
    {SK_DISABLE_ALPHABLEND, SPASS_NO_BLEND, 0},
    {SK_DISABLE_DEPTH_WRITE, SPASS_NO_DEPTH_WRITE, 0},
    {SK_DISABLE_LIGHTING, SPASS_NO_LIGHTING, SURFACE_NO_LIGHTING},
    {SK_COLORKEY_TRANSPARENT, SPASS_COLORKEY, 0},
    {SK_WIREFRAME, SPASS_WIREFRAME, 0},
};
const t_code kCullFlags[] = {{SK_CULLBACK, SPASS_CULLBACK}, {SK_CULLFRONT, SPASS_CULLFRONT}, {SK_CULLNONE, SPASS_CULLNONE}};

// Wave shapes and how many numbers follow each.
struct t_wave_shape {
    int keyword;
    uint8_t shape;
    // ParseWave writes this many entries of the wave's values, so a new shape must not need more
    // than that array holds.
    int numbers;
};
const t_wave_shape kWaveShapes[] = {
    {SK_SINE, WAVE_SINE, 4},         {SK_TRIANGLE, WAVE_TRIANGLE, 5}, {SK_SAWTOOTH, WAVE_SAWTOOTH, 5},
    {SK_INVSAWTOOTH, WAVE_INVSAWTOOTH, 5}, {SK_SQUARE, WAVE_SQUARE, 5}, {SK_NOISE, WAVE_NOISE, 4},
    {SK_CONST, WAVE_CONST, 1},
};

// Modifiers: the waves, then the numbers that follow the keyword.
struct t_tcmod_syntax {
    int keyword;
    uint8_t kind;
    int waves;
    int numbers;
};
// TCROTATE SINE 0 1 0 2 5 6 is one wave with the values 0, 1, 0, 2, followed by the numbers 5 and
// 6. The counts also bound the writes into the modifier's waves and numbers arrays.
const t_tcmod_syntax kTCMods[] = {
    {SK_TCSCALE, TCMOD_SCALE, 0, 2},       {SK_TCSHIFT, TCMOD_SHIFT, 0, 2},     {SK_TCROTATE, TCMOD_ROTATE, 1, 2},
    {SK_TCSTRETCH, TCMOD_STRETCH, 2, 0},   {SK_TCTURB, TCMOD_TURB, 0, 8},       {SK_TCTRANSLATE, TCMOD_TRANSLATE, 0, 2},
    {SK_TCABSWORLD, TCMOD_ABSWORLD, 0, 0}, {SK_TCSHIFT3, TCMOD_SHIFT3, 0, 3},   {SK_TCSTRETCH3, TCMOD_STRETCH3, 3, 0},
};

// Generators and their arguments: numbers of the number reader, numbers that may be REALD, an
// INTEGER set index.
struct t_tcgen_syntax {
    int keyword;
    uint8_t generator;
    int numbers;
    int numbers_d;
    bool index;
};
const t_tcgen_syntax kTCGens[] = {
    {SK_TC_ENV, TCGEN_ENV, 0, 0, false},
    {SK_TC_REFLECTION, TCGEN_REFLECTION, 0, 0, false},
    {SK_TC_PROJECTION, TCGEN_PROJECTION, 2, 0, false},
    {SK_TC_CAMERASPACEPOS, TCGEN_CAMERASPACEPOS, 0, 0, false},
    {SK_TC_COPY, TCGEN_COPY, 0, 0, true},
    {SK_TC_PROJECTSHADOW, TCGEN_PROJECTSHADOW, 0, 0, false},
    {SK_TC_PLANAR, TCGEN_PLANAR, 0, 8, false},
    {SK_TC_WORLDSPACEPOS, TCGEN_WORLDSPACEPOS, 0, 0, false},
};

} // namespace

// Returns false in every case so that callers can report and fail in one statement. The line is
// where the stream stands now, which may be past the token that caused the error.
bool CShader::SyntaxError(CIStream* stream, const char* where)
{
    Error("%s: shader %s syntax error , line %d", where, StreamName(stream), stream->GetLine());
    return false;
}

// Reads the whole script, then finishes the shader: state blocks, main texture, material info and
// PostLoad, in that order. The body adds to m_flags and m_passes without clearing them, so a fresh
// object is expected. After false the object may hold part of a script and none of the finishing
// steps has run.
bool CShader::Init(CIStream* stream, CShader** custom_out, const ShaderSymbolSources& sources, int load_option)
{
    if (custom_out)
        *custom_out = nullptr;
    // A device set beforehand is kept; ParseCustomShader relies on this to hand its own device to
    // the new object.
    if (!m_device)
        m_device = GetCoreRendDevice(g_EngineCore);
    // The lexer of the stream's form (building the other one too would change nothing).
    std::optional<CShaderLexer> text_lexer;
    // The stream is given the address of a lexer that lives in this call. No return may be added
    // between the push and PopLexer, or the stream would keep a pointer to a destroyed lexer.
    std::optional<CShaderLexerBinary> binary_lexer;
    if (stream->IsBinary())
        stream->PushLexer(&binary_lexer.emplace());
    else
        stream->PushLexer(&text_lexer.emplace());
    m_script_path = StreamName(stream);
    m_load_option = load_option;
    m_nesting = 0;
    std::unique_ptr<CShader> custom;
    // The opening brace is read here and the matching closing one by ParseShaderBody, which leaves
    // the stream right after the block.
    const bool read = NextCode(stream) == ST_LBRACE && ParseShaderBody(stream, custom, sources);
    if (!read)
        Error("%s: shader %s syntax error , line %d", "CShader::Init():", StreamName(stream), stream->GetLine());
    stream->PopLexer();
    if (read) {
        CreateStateBlocks();
        m_main_texture = m_passes.empty() ? 0 : m_passes.front()->stages[0].texture;
        BuildMaterialInfo();
        // BuildMaterialInfo begins by clearing its record and releasing the packed map, so calling
        // it on a custom shader that has already built one is allowed. The custom shader is
        // completed before this one's PostLoad runs.
        if (custom) {
            custom->BuildMaterialInfo();
            custom->PostLoad();
        }
        PostLoad();
        // Ownership passes to the caller. Without custom_out the unique_ptr destroys the custom
        // shader when the call ends.
        if (custom_out)
            *custom_out = custom.release();
    }
    m_script_path.clear();
    return read;
}

// Reads items up to the closing brace. The same method reads the script's outer block and the "IF"
// blocks inside it, so both accept the same items and write to the same shader.
bool CShader::ParseShaderBody(CIStream* stream, std::unique_ptr<CShader>& custom, const ShaderSymbolSources& sources)
{
    custom.reset();
    for (;;) {
        t_held_token token(stream);
        const int code = token.Code();
        if (code == ST_RBRACE)
            return true;
        if (const int flag = FindCode(kBodyFlags, code); flag >= 0) {
            m_flags |= uint32_t(flag);
            continue;
        }
        switch (code) {
        case SK_IF:
            // The lambda lets ParseIf read the chosen block with this grammar, while ParseIf
            // itself knows nothing of what the block contains.
            if (!ParseIf(stream, sources, kBody, [&] { return ParseShaderBody(stream, custom, sources); }))
                return false;
            break;
        case SK_DISABLE_HW_LIGHT:
            if (!NextInteger(stream, &m_hw_light))
                return SyntaxError(stream, kBody);
            m_flags |= SURFACE_HW_LIGHT_OFF;
            break;
        case SK_SORTVALUE:
            if (!NextInteger(stream, &m_sort_value))
                return SyntaxError(stream, kBody);
            break;
        case SK_AI_MATERIAL: {
            t_held_token name(stream);
            if (!name.IsText())
                return SyntaxError(stream, kBody);
            CAIMaterialMgr* materials = g_EngineCore ? g_EngineCore->GetMaterialMgr() : nullptr;
            m_game_material = materials ? materials->FindMaterial(name.token.text) : nullptr;
            // An unknown material is reported but does not end the read; the shader goes on with a
            // null material. The same happens when there is no material manager.
            if (!m_game_material)
                Error("%s: undefined material \"%s\"", kBody, name.token.text);
            break;
        }
        case SK_CPRINT:
        case SK_LPRINT:
            // LPRINT is strict here: a token that is neither a string nor a name fails the script.
            // After CPRINT such a token is dropped.
            if (!ParsePrint(stream, sources, kBody, code == SK_LPRINT))
                return false;
            break;
        case SK_SET:
            Error("%s: SET cmd not supported", kBody);
            break;
        case SK_CUSTOMSHADER:
            if (!ParseCustomShader(stream, custom, sources))
                return false;
            break;
        case SK_STAGE:
            if (!ParsePass(stream, sources))
                return false;
            break;
        default:
            // The end of the stream lands here too, so a script without its closing brace fails
            // and does not loop.
            return SyntaxError(stream, kBody);
        }
    }
}

// Expects a factory name in quotes and then a braced block, which the new object reads from the
// same stream through its own Init. The result replaces an earlier custom shader held by the
// caller.
bool CShader::ParseCustomShader(CIStream* stream, std::unique_ptr<CShader>& custom, const ShaderSymbolSources& sources)
{
    t_held_token factory(stream);
    if (factory.Code() != ST_STRING)
        return SyntaxError(stream, kBody);
    CFactoryObject* made = g_EngineCore ? g_EngineCore->CreateObject(factory.token.text) : nullptr;
    // The cast gives null both when nothing was made and when the object is of another class. In
    // the second case the object is still owned through made and is deleted below; deleting null
    // does nothing.
    std::unique_ptr<CShader> shader(dynamic_cast<CShader*>(made));
    if (!shader) {
        delete made;
        InfoBox("Cannot create custom shader \"%s\",this can lead to runtime errors !", factory.token.text);
        Error("Cannot create factory object \"%s\"", factory.token.text);
        return false;
    }
    // Must come before Init, which would otherwise take the engine's device.
    if (!shader->m_device)
        shader->m_device = m_device;
    CShader* nested = nullptr;
    const bool read = shader->Init(stream, &nested, sources, 0);
    // A custom shader made inside the custom shader's own script is not kept, so one level of them
    // reaches the caller. It is deleted before the result is tested so that neither outcome leaks
    // it.
    delete nested;
    if (!read)
        return false;
    custom = std::move(shader);
    return true;
}

bool CShader::ParsePass(CIStream* stream, const ShaderSymbolSources& sources)
{
    if (NextCode(stream) != SK_MTEX) {
        Error("Shader %s syntax error , line %d", StreamName(stream), stream->GetLine());
        return false;
    }
    // The limit is tested before the pass is read, so a script with one pass too many fails as a
    // whole and is not cut short.
    if (GetPassCount() >= kMaxPasses) {
        Error("Shader \"%s\" has too many passes", StreamName(stream));
        return false;
    }
    // The pass is built apart from the shader and added after it has been read to its end, so a
    // failed read leaves no partial pass in m_passes.
    auto pass = std::make_unique<t_shader_pass>();
    if (!ParsePassStage(stream, *pass, sources))
        return false;
    StageBoundTextures(*pass);
    // An empty list means that this is the first pass, so the test has to stand before push_back.
    if (m_passes.empty() && BlendsAlphaOverInverse(*pass))
        m_flags |= SURFACE_ALPHA_BLENDED;
    m_passes.push_back(std::move(pass));
    return true;
}

// Expects BLEND, two blend factors, the number of stages and "{", then that many stages and the
// pass state up to "}". The stages must come first and match the number: with 2 announced and one
// given, the next state keyword is read as a texture operation and fails.
bool CShader::ParsePassStage(CIStream* stream, t_shader_pass& pass, const ShaderSymbolSources& sources)
{
    if (NextCode(stream) != SK_BLEND)
        return SyntaxError(stream, kPassStage);
    const int source = FindCode(kBlendCodes, NextCode(stream));
    // After a bad source factor the next token is left unread, and both failures end in the same
    // negative value, so one test covers them.
    const int destination = source < 0 ? -1 : FindCode(kBlendCodes, NextCode(stream));
    if (destination < 0)
        return SyntaxError(stream, kPassStage);
    pass.src_blend = uint8_t(source);
    pass.dst_blend = uint8_t(destination);
    int32_t count = 0;
    if (!NextInteger(stream, &count) || count < 0)
        return SyntaxError(stream, kPassStage);
    // The stages array has kMaxStages places and is indexed by this count in the loop below, so
    // the test must precede it.
    if (count > kMaxStages) {
        Error("Shader \"%s\" has too many stages", StreamName(stream));
        return false;
    }
    if (NextCode(stream) != ST_LBRACE)
        return SyntaxError(stream, kPassStage);
    pass.stage_count = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        if (!ParseStageHeader(stream, pass.stages[i]) || !MTexStageParseFields(stream, pass.stages[i], sources))
            return false;
    }
    return ParsePassStateFields(stream, pass, sources);
}

// Reads the texture operation, for the user operation also a colour and an alpha operation, then
// the coordinate set and the opening brace. The matching closing brace is left to
// MTexStageParseFields.
bool CShader::ParseStageHeader(CIStream* stream, t_shader_stage& stage)
{
    const int op = FindCode(kTextureOps, NextCode(stream));
    if (op < 0)
        return SyntaxError(stream, kPassStage);
    stage.texture_op = uint8_t(op);
    if (op == kTopUser) {
        const int color = FindCode(kColorOps, NextCode(stream));
        if (color < 0)
            return SyntaxError(stream, kPassStage);
        const int alpha = FindCode(kAlphaOps, NextCode(stream));
        stage.color_op = uint8_t(color);
        // A word that names no alpha operation is used up and counts as code 0, whereas an unknown
        // colour operation fails.
        stage.alpha_op = uint8_t(alpha < 0 ? 0 : alpha);
    }
    int32_t set = 0;
    if (!NextInteger(stream, &set))
        return SyntaxError(stream, kPassStage);
    if (set < 0 || set > 5) {
        Error("%s: bad tex coords index %d (%d,%d)", kPassStage, set, 0, 5);
        return false;
    }
    stage.coord_set = uint8_t(set);
    if (NextCode(stream) != ST_LBRACE)
        return SyntaxError(stream, kPassStage);
    return true;
}

// Reads stage items until the closing brace, for the stage itself and, through ParseIf, for
// conditional blocks within it. Except for maps, a repeated item mostly overwrites the earlier
// value, while modifiers add up.
bool CShader::MTexStageParseFields(CIStream* stream, t_shader_stage& stage, const ShaderSymbolSources& sources)
{
    for (;;) {
        t_held_token token(stream);
        const int code = token.Code();
        if (const int slot = FindCode(kArgSlots, code); slot >= 0) {
            const int arg = FindCode(kStageArgs, NextCode(stream));
            if (arg < 0)
                return SyntaxError(stream, kFields);
            stage.args[slot] = uint8_t(arg);
            continue;
        }
        switch (code) {
        case ST_RBRACE:
            return true;
        case SK_IF:
            if (!ParseIf(stream, sources, kFields, [&] { return MTexStageParseFields(stream, stage, sources); }))
                return false;
            break;
        case SK_MAP:
        case SK_CUBEMAP:
            if (!ParseStageMap(stream, stage, code))
                return false;
            break;
        case SK_ANIMMAP:
        case SK_ANIMCUBEMAP:
            if (!ParseAnimMap(stream, stage, code))
                return false;
            break;
        case SK_NORESIZE_BITMAP:
            stage.flags |= SSTAGE_NORESIZE;
            break;
        case SK_ALPHASRC_DIFFUSE:
        case SK_ALPHASRC_TEXTURE:
            // Stored as 1 for the texture and 0 for the diffuse alpha.
            stage.alpha_source = code == SK_ALPHASRC_TEXTURE;
            break;
        case SK_ALPHAREPLICATE:
            break;
        case SK_MINFILTER:
        case SK_MAGFILTER:
        case SK_MIPFILTER: {
            // The table depends on the keyword: FILTERNONE is code 0 after MIPFILTER but 1 after
            // the other two.
            const int filter = FindCode(code == SK_MIPFILTER ? kMipFilters : kMinMagFilters, NextCode(stream));
            if (filter < 0)
                return SyntaxError(stream, kFields);
            (code == SK_MINFILTER ? stage.min_filter : code == SK_MAGFILTER ? stage.mag_filter : stage.mip_filter) =
                uint8_t(filter);
            break;
        }
        case SK_TEXADDRESS: {
            // Any token that names no addressing mode is taken and ignored.
            const int mode = FindCode(kAddressModes, NextCode(stream));
            if (mode < 0)
                break;
            stage.address = uint8_t(mode);
            int32_t unused = 0;
            // The loop runs for the border mode alone. Its three integers are read to bring the
            // stream to the next item, and their values are dropped.
            for (int i = 0; mode == kAddressBorder && i < 3; ++i) {
                if (!NextInteger(stream, &unused))
                    return SyntaxError(stream, kFields);
            }
            break;
        }
        case SK_TCGEN:
            if (!ParseTCGen(stream, stage))
                return false;
            break;
        case SK_TCMOD: {
            // A modifier beyond the limit is still parsed, into this scratch object, so that its
            // arguments are not taken for stage items. It is reported and left out of the count.
            t_shader_tcmod scratch;
            t_shader_tcmod* target = &scratch;
            if (stage.mod_count < kMaxTCMods)
                target = &stage.mods[stage.mod_count];
            else
                Error("%s: shader %s , line %d, out of tc_mod space (%d), ignored ...", kFields, StreamName(stream),
                      stream->GetLine(), kMaxTCMods);
            if (!ParseTCMod(stream, target))
                return false;
            // Adds 1 for a stored modifier and 0 for the scratch one, so mod_count never passes
            // kMaxTCMods.
            stage.mod_count += target != &scratch;
            break;
        }
        case SK_TEXMATRIX: {
            int32_t unused = 0;
            if (!NextInteger(stream, &unused))
                return SyntaxError(stream, kFields);
            // All twelve numbers are read before the matrix is touched, so a failed read leaves it
            // as it was. The integer ahead of them is required but not kept.
            float values[12];
            for (float& value : values) {
                if (!NextNumberD(stream, &value))
                    return SyntaxError(stream, kFields);
            }
            for (int i = 0; i < 12; ++i)
                stage.matrix.m[i] = values[i];
            stage.matrix_set = 1;
            break;
        }
        case SK_PROJECT_TEXMATRIX: {
            t_held_token node(stream);
            if (node.Code() != ST_STRING)
                return SyntaxError(stream, kFields);
            // The name is copied here because the token's text is freed at the end of this case.
            stage.projection_node = node.token.text;
            stage.matrix_set = 1;
            break;
        }
        case SK_SKY_LIGHTING:
            stage.flags |= SSTAGE_SKY_LIGHTING;
            m_flags |= SURFACE_SKY_LIGHTING;
            break;
        case SK_CPRINT:
        case SK_LPRINT:
            // Without strict, ParsePrint returns true for any token, so its result needs no test.
            ParsePrint(stream, sources, kFields, false);
            break;
        case SK_SET:
            Error("%s: SET cmd not supported", kFields);
            break;
        default:
            // Unlike the pass state, a stage accepts no unknown words. The end of the stream also
            // comes here and ends the loop.
            return SyntaxError(stream, kFields);
        }
    }
}

bool CShader::ParseStageMap(CIStream* stream, t_shader_stage& stage, int keyword)
{
    const bool redefined = (stage.flags & SSTAGE_ANY_MAP) != 0;
    if (redefined)
        Error("%s: shader %s line %d, MAP already defined, redefinition can be ignored", kFields, StreamName(stream),
              stream->GetLine());
    t_held_token source(stream);
    const int code = source.Code();
    const bool named = code == ST_STRING;
    // CUBEMAP needs a quoted name, while MAP also takes LIGHTMAP and DEFAULTMAP, which carry no
    // name.
    if (!named && (keyword == SK_CUBEMAP || (code != SK_LIGHTMAP && code != SK_DEFAULTMAP)))
        return SyntaxError(stream, kFields);
    // A second source keeps the kind of the first; only a name replaces the name.
    if (named)
        stage.map_name = source.token.text;
    // After MAP "a" followed by MAP LIGHTMAP, the stage remains a named map with the name "a".
    // After the reverse order it remains a lightmap, though map_name is then "a".
    if (!redefined)
        stage.flags |= keyword == SK_CUBEMAP ? SSTAGE_CUBEMAP
                       : named               ? SSTAGE_MAP
                       : code == SK_LIGHTMAP ? SSTAGE_LIGHTMAP
                                             : SSTAGE_DEFAULTMAP;
    return true;
}

bool CShader::ParseAnimMap(CIStream* stream, t_shader_stage& stage, int keyword)
{
    if (stage.flags & SSTAGE_ANY_MAP) {
        // The count and the pairs stay unread: the next token is read as a stage item.
        Error("%s: shader %s line %d, MAP already defined, redefinition can be ignored", kFields, StreamName(stream),
              stream->GetLine());
        return true;
    }
    int32_t count = 0;
    // The count is checked before it sizes anything, so the conversions to size_t below get a
    // positive and bounded number.
    if (!NextInteger(stream, &count) || count < 1 || count > kMaxAnimFrames)
        return SyntaxError(stream, kFields);
    stage.frame_names.reserve(size_t(count));
    stage.frame_durations.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        t_held_token name(stream);
        float duration = 0.0f;
        if (name.Code() != ST_STRING || !ReadTokenAsFloat(stream, &duration))
            return SyntaxError(stream, kFields);
        stage.frame_names.emplace_back(name.token.text);
        stage.frame_durations.push_back(duration);
        // The sum is the length of one full cycle: frames of 0.5, 0.25 and 0.25 give 1.0.
        stage.total_duration += duration;
    }
    // Names, durations and textures share one index, so the three lists must keep the same length.
    // The handles start at 0, and the kind flag is set after all the pairs have been read.
    stage.frame_textures.assign(size_t(count), 0);
    stage.flags |= keyword == SK_ANIMMAP ? SSTAGE_ANIMMAP : SSTAGE_ANIMCUBEMAP;
    return true;
}

bool CShader::ParseTCGen(CIStream* stream, t_shader_stage& stage)
{
    const int keyword = NextCode(stream);
    for (const t_tcgen_syntax& syntax : kTCGens) {
        if (syntax.keyword != keyword)
            continue;
        // The arguments are read to move the stream past them; of the whole item just the
        // generator is stored.
        float unused = 0.0f;
        for (int i = 0; i < syntax.numbers; ++i) {
            if (!ReadTokenAsFloat(stream, &unused))
                return SyntaxError(stream, kFields);
        }
        for (int i = 0; i < syntax.numbers_d; ++i) {
            if (!NextNumberD(stream, &unused))
                return SyntaxError(stream, kFields);
        }
        int32_t index = 0;
        if (syntax.index && !NextInteger(stream, &index))
            return SyntaxError(stream, kFields);
        // An index outside 0 to 7 is reported but does not fail the script, and the generator is
        // still set.
        if (syntax.index && (index < 0 || index > 7))
            Error("%s: TC_COPY index out of range", kFields);
        stage.generator = syntax.generator;
        return true;
    }
    return SyntaxError(stream, kFields);
}

// Reads the state that follows the stages, up to the pass's closing brace, and also serves "IF"
// blocks within it. Some items change the shader as well as the pass: flags, the alpha function
// and the alpha reference.
bool CShader::ParsePassStateFields(CIStream* stream, t_shader_pass& pass, const ShaderSymbolSources& sources)
{
    for (;;) {
        t_held_token token(stream);
        const int code = token.Code();
        bool flag_item = false;
        for (const t_pass_flag& entry : kPassFlags) {
            if (entry.keyword == code) {
                // Flags are only added, so a keyword seen once holds for the rest of the pass, and
                // its surface flag for the whole shader.
                pass.flags |= entry.pass_flag;
                m_flags |= entry.surface_flag;
                flag_item = true;
            }
        }
        if (const int cull = FindCode(kCullFlags, code); cull >= 0) {
            // The last cull keyword wins.
            pass.flags = (pass.flags & ~uint32_t(SPASS_CULL_ANY)) | uint32_t(cull);
            flag_item = true;
        }
        if (flag_item)
            continue;
        switch (code) {
        case ST_RBRACE:
            return true;
        // This case is needed because the default branch passes over unknown tokens: without it a
        // script cut off here would loop forever.
        case ST_EOF:
            // The stream ended inside the pass.
            return SyntaxError(stream, kFields);
        case SK_IF:
            if (!ParseIf(stream, sources, kFields, [&] { return ParsePassStateFields(stream, pass, sources); }))
                return false;
            break;
        case SK_DEPTHFUNC:
        case SK_ALPHAFUNC: {
            const int compare = FindCode(kCompares, NextCode(stream));
            if (compare < 0)
                return SyntaxError(stream, kFields);
            // The alpha function is also stored for the shader as a whole, where the last one read
            // in any pass remains.
            if (code == SK_DEPTHFUNC)
                pass.depth_func = uint8_t(compare);
            else
                pass.alpha_func = m_alpha_func = uint8_t(compare);
            break;
        }
        case SK_ALPHAREF:
            if (!ParseWave(stream, &pass.alpha_ref_wave))
                return false;
            pass.flags |= SPASS_ALPHAREF;
            // The shader-wide reference is one fixed byte, the wave's value at 0, while the pass
            // keeps the wave itself.
            m_alpha_ref = RoundedByte(EvalWave(0.0f, pass.alpha_ref_wave));
            break;
        case SK_ENABLE_SPECULARLIGHT: {
            // The first three numbers are the colour and the fourth is the power. They are read
            // together first, so a failure changes nothing in the pass.
            float values[4];
            for (float& value : values) {
                if (!ReadTokenAsFloat(stream, &value))
                    return SyntaxError(stream, kFields);
            }
            for (int i = 0; i < 3; ++i)
                pass.specular[i] = ColorChannelByte(values[i]);
            pass.specular_power = values[3];
            pass.flags |= SPASS_SPECULAR;
            break;
        }
        case SK_COLOR_WRITE_MASK: {
            int32_t mask = 0;
            if (!NextInteger(stream, &mask))
                return SyntaxError(stream, kFields);
            // The low eight bits are kept: 271 (0x10F) becomes 15 (0x0F).
            pass.color_write_mask = uint8_t(mask & 0xFF);
            pass.flags |= SPASS_COLOR_WRITE_MASK;
            break;
        }
        case SK_FOG:
        case SK_FOG_EXP: {
            int32_t colour = 0;
            // FOG takes a start and an end, FOG_EXP a single density; an integer colour follows in
            // both forms. They share fog_color, so when a pass has both, the later colour stays.
            const bool read = code == SK_FOG ? NextNumberD(stream, &pass.fog_start) && NextNumberD(stream, &pass.fog_end)
                                             : NextNumberD(stream, &pass.fog_density);
            if (!read || !NextInteger(stream, &colour))
                return SyntaxError(stream, kFields);
            // The cast keeps the bit pattern, so a colour written as -1 becomes 0xFFFFFFFF.
            pass.fog_color = uint32_t(colour);
            pass.flags |= code == SK_FOG ? SPASS_FOG : SPASS_FOG_EXP;
            break;
        }
        case SK_TEXTUREFACTOR: {
            int32_t factor = 0;
            if (!NextInteger(stream, &factor))
                return SyntaxError(stream, kFields);
            pass.texture_factor = uint32_t(factor);
            pass.flags |= SPASS_TEXTUREFACTOR;
            break;
        }
        case SK_CPRINT:
        case SK_LPRINT:
            ParsePrint(stream, sources, kFields, false);
            break;
        case SK_SET:
            Error("%s: SET cmd not supported", kFields);
            break;
        default:
            // Anything else, the reserved keywords among it, is passed over.
            break;
        }
    }
}

// Reads a shape keyword and then as many numbers as that shape has in kWaveShapes. Entries of
// values beyond that number are left as they were, and a failed read may leave the wave partly
// filled.
bool CShader::ParseWave(CIStream* stream, t_shader_wave* wave)
{
    const int keyword = NextCode(stream);
    for (const t_wave_shape& shape : kWaveShapes) {
        if (shape.keyword != keyword)
            continue;
        wave->shape = shape.shape;
        for (int i = 0; i < shape.numbers; ++i) {
            if (!ReadTokenAsFloat(stream, &wave->values[i]))
                return SyntaxError(stream, kWave);
        }
        return true;
    }
    return SyntaxError(stream, kWave);
}

bool CShader::ParseTCMod(CIStream* stream, t_shader_tcmod* mod)
{
    const int keyword = NextCode(stream);
    for (const t_tcmod_syntax& syntax : kTCMods) {
        if (syntax.keyword != keyword)
            continue;
        *mod = t_shader_tcmod();
        // The target is reset just above, once the keyword is known, so waves and numbers that
        // this kind does not use hold their defaults.
        mod->kind = syntax.kind;
        // Waves come before plain numbers in the script, so the two loops must keep this order.
        for (int i = 0; i < syntax.waves; ++i) {
            if (!ParseWave(stream, &mod->waves[i]))
                return false;
        }
        for (int i = 0; i < syntax.numbers; ++i) {
            if (!ReadTokenAsFloat(stream, &mod->numbers[i]))
                return SyntaxError(stream, kTCMod);
        }
        return true;
    }
    return SyntaxError(stream, kTCMod);
}

// Reads the condition together with its outer parentheses. The parser evaluates what is between
// them and pushes back the token that ended it, so the closing parenthesis can still be read here.
bool CShader::ParseCondExpr(CIStream* stream, const ShaderSymbolSources& sources, int32_t* value)
{
    if (NextCode(stream) != ST_LPAREN)
        return SyntaxError(stream, kCondExpr);
    ShaderOperParser parser(stream, sources);
    if (!parser.ParseFile(value))
        return false;
    if (NextCode(stream) != ST_RPAREN)
        return SyntaxError(stream, kCondExpr);
    return true;
}

// Passes over a braced block by counting braces alone. Its items are not checked, so a block that
// is not taken may hold words this reader would refuse.
bool CShader::SkipInput(CIStream* stream)
{
    if (NextCode(stream) != ST_LBRACE)
        return SyntaxError(stream, kSkipInput);
    // The opening brace already read counts as 1: for "{ A { B } }" the depth goes 1, 2, 1, 0 and
    // the loop ends right after the outer brace.
    for (int depth = 1; depth > 0;) {
        const int code = NextCode(stream);
        if (code == ST_EOF)
            return false;
        depth += code == ST_LBRACE ? 1 : code == ST_RBRACE ? -1 : 0;
    }
    return true;
}

// Evaluates the condition, reads one of the two blocks and skips the other, so the script's
// conditions are settled for good while it is read. Any non-zero value takes the first block. A
// missing ELSE is allowed.
bool CShader::ParseIf(CIStream* stream, const ShaderSymbolSources& sources, const char* where,
                      const std::function<bool()>& read_block)
{
    // Each block taken adds a level of recursion through read_block, so this limit bounds the
    // stack. Blocks that are skipped add none, as SkipInput does not recurse.
    if (m_nesting >= kMaxNesting) {
        Error("%s: shader %s: \"IF\" blocks nested deeper than %d", where, StreamName(stream), kMaxNesting);
        return SyntaxError(stream, where);
    }
    int32_t value = 0;
    if (!ParseCondExpr(stream, sources, &value))
        return false;
    // The block taken opens with "{"; read_block reads its items and its "}".
    auto read_taken = [&] {
        if (NextCode(stream) != ST_LBRACE)
            return SyntaxError(stream, where);
        ++m_nesting;
        const bool read = read_block();
        // The level is given back before the result is looked at, so m_nesting is right after a
        // failure too.
        --m_nesting;
        return read;
    };
    // With a value of 0 the first block is skipped here and the one after ELSE is read below;
    // otherwise it is the other way round.
    if (value ? !read_taken() : !SkipInput(stream))
        return false;
    t_held_token next(stream);
    if (next.Code() == SK_ELSE)
        return value ? SkipInput(stream) : read_taken();
    // The token belongs to the enclosing block, perhaps as its closing brace, and has to be there
    // for the caller's next read.
    next.PushBack(stream);
    return true;
}

bool CShader::ParsePrint(CIStream* stream, const ShaderSymbolSources& sources, const char* where, bool strict)
{
    t_held_token token(stream);
    if (token.Code() == ST_STRING) {
        // The text goes in as an argument and not as the format, so a percent sign in a script is
        // printed as it stands.
        Log("%s", token.token.text);
        return true;
    }
    if (token.Code() == ST_IDENTIFIER) {
        int32_t value = 0;
        const bool found = LookupShaderSymbol(token.token.text, &value, sources);
        // An unknown name prints 0 and is then reported, but the read goes on even in strict use.
        Log("%d", found ? value : 0);
        if (!found)
            Error("%s: undefined symbol \"%s\"", where, token.token.text);
        return true;
    }
    // The token has been used up by now, so a lenient caller continues with the one after it.
    return strict ? SyntaxError(stream, where) : true;
}
