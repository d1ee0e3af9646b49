/*
 * Wraps one D3DX effect and tracks which technique is selected and which pass is open. Parse loads
 * the script, whose OnCreate may call back into LoadFXFile to fill the effect, the bindings and
 * the technique list. Drawing then goes through BeginTechnique, SetPass or BeginEffectPass,
 * CommitChanges and EndAll. SetPass and EndAll decide by m_pass, which is -1 while no pass is
 * open. Most effect calls pass their HRESULT to Answer, which reports a failure and turns the code
 * into 1 or 0.
 */
#include "rbackend/hlsl/hlsl_shader.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/io/istream.h"
#include "foundation/kernel/assert.h"
#include "rbackend/hlsl/hlsl_exports.h"
#include "render/effect/effect_file.h"
#include "render/rend_device.h"
#include "render/shader/shader_lexer.h"
#include "foundation/rtti/link_lists.h"

#include <strings.h>

#include <cstring>

CRTTI CDX9_HLSL_Shader::ms_rtti("CDX9_HLSL_Shader", sizeof(CDX9_HLSL_Shader), &CShader::ms_rtti);

namespace {

// The pool every effect is created in: made with the first shader, released with the last.
ID3DXEffectPool* g_effect_pool = nullptr;
// Counts living shaders, whether or not they hold an effect; the constructor raises it and the
// destructor lowers it.
int g_pool_users = 0;

// Shader flags of every effect shader.
constexpr uint32_t kEffectShaderFlags = 0x3;

} // namespace

// CScript receives this before the remaining members are initialised, so its constructor may store
// the pointer but not use the shader.
CDX9_HLSL_Shader::CDX9_HLSL_Shader() : m_script(std::make_unique<CScript>(this))
{
    // The count rises even when creating the pool fails, which keeps it in step with the
    // destructor. The pool is then null until the count has returned to 0 and a new shader is
    // made.
    if (g_pool_users++ == 0 && FAILED(D3DXCreateEffectPool(&g_effect_pool)))
        g_effect_pool = nullptr;
    AddFlags(kEffectShaderFlags);
}

CDX9_HLSL_Shader::~CDX9_HLSL_Shader()
{
    // The event runs first, while the effect and its bindings still exist, because the script can
    // reach them through its owner.
    m_script->RunEvent("OnDestroy");
    ClearBindings();
    if (m_effect)
        m_effect->Release();
    // The effect is released before the pool it was created in.
    if (--g_pool_users == 0 && g_effect_pool) {
        g_effect_pool->Release();
        g_effect_pool = nullptr;
    }
}

int CDX9_HLSL_Shader::Parse(CIStream* stream)
{
    CToken token = stream->NextToken();
    const bool is_string = token.kind == ST_STRING;
    const std::string name = is_string ? token.text : "";
    token.Clear();
    if (!is_string) {
        Error("Error parsing CDX9_HLSL_Shader from \"%s\"", stream->GetName());
        return 0;
    }
    // An empty name counts as success: no script is loaded, OnCreate does not run and the shader
    // stays without an effect.
    if (name.empty())
        return 1;
    // Nothing is inserted between the folder and the name, so dir has to bring its own separator.
    const t_path_parts parts = SplitPath(stream->GetName());
    // Without a drive the folder stays relative: the core resolves it from its root folder and
    // through the mounted archives alike.
    const std::string script = parts.drive + parts.dir + name;
    if (!m_script->SetScript(script.c_str(), nullptr, nullptr, 1))
        return 0;
    // The outcome of OnCreate is not looked at. Parse answers 1 even when the script loaded no
    // effect, which is why the methods below test m_effect.
    m_script->RunEvent("OnCreate");
    return 1;
}

bool CDX9_HLSL_Shader::Init(CIStream* stream, CShader** custom, const ShaderSymbolSources&, int)
{
    if (custom)
        *custom = nullptr;
    const int parsed = Parse(stream);
    // Read after Parse, when the script is loaded and OnCreate has run; this also happens when
    // Parse failed.
    SetSortValue(m_script->SortValue());
    return parsed != 0;
}

int CDX9_HLSL_Shader::LoadFXFile(const char* path)
{
    // The new effect goes into a local first, and what the shader holds is dropped only once
    // loading has succeeded.
    ID3DXEffect* effect = nullptr;
    if (!GetDevice() ||
        !LoadEffectFile(GetDevice(), g_effect_pool, path, &effect, "CDX9_HLSL_Shader::LoadFXFile():"))
        return 0;
    // The old handles belong to the old effect, so they are cleared before it is released.
    ClearBindings();
    if (m_effect)
        m_effect->Release();
    m_effect = effect;
    m_pass = -1;
    // Zeroed so that a failing GetDesc leaves both counts at 0 and the loops below do nothing.
    D3DXEFFECT_DESC desc = {};
    m_effect->GetDesc(&desc);
    for (UINT i = 0; i < desc.Parameters; ++i)
        ClassifyParameter(m_effect->GetParameter(nullptr, i));
    // Same order as EFxStdMatrix, whose values index m_std. A missing matrix leaves a null handle
    // and a warning, and the load still succeeds.
    static const char* const kStdNames[FXS_COUNT] = {"World", "View", "Proj", "ViewProj"};
    for (int i = 0; i < FXS_COUNT; ++i) {
        m_std[i] = m_effect->GetParameterByName(nullptr, kStdNames[i]);
        if (!m_std[i])
            Error("WARNING: HLSL std param not present \"%s\"", kStdNames[i]);
    }
    for (UINT i = 0; i < desc.Techniques; ++i) {
        t_fx_technique_info info;
        info.handle = m_effect->GetTechnique(i);
        D3DXTECHNIQUE_DESC technique = {};
        if (SUCCEEDED(m_effect->GetTechniqueDesc(info.handle, &technique))) {
            info.name = technique.Name ? technique.Name : "";
            info.passes = int(technique.Passes);
        }
        // Added even when its description failed, with no name and 0 passes, so that a list index
        // remains the effect's own technique index.
        m_techniques.push_back(std::move(info));
    }
    m_technique = 0;
    if (!m_techniques.empty())
        m_effect->SetTechnique(m_techniques[0].handle);
    return 1;
}

void CDX9_HLSL_Shader::ClearBindings()
{
    // Emptying each list after the release keeps a second call from giving a texture back twice.
    // m_technique and m_pass are not touched here; LoadFXFile resets them.
    for (std::vector<t_fx_binding>& list : m_bindings) {
        for (const t_fx_binding& binding : list)
            if (binding.texture && GetDevice())
                GetDevice()->ReleaseTexture(binding.texture);
        list.clear();
    }
    for (FxHandle& unit : m_units)
        unit = nullptr;
    for (FxHandle& handle : m_std)
        handle = nullptr;
    m_techniques.clear();
}

int CDX9_HLSL_Shader::Answer(long hr, const char* where)
{
    // Any non-negative code is a success, so S_FALSE gives 1 as well.
    if (SUCCEEDED(hr))
        return 1;
    Error("%s: %s", where, D3DErrorText(int32_t(hr)));
    return 0;
}

void CDX9_HLSL_Shader::NoteParamSet()
{
    // Runs before the effect call, so a set that fails is counted too.
    m_params_changed = false;
    if (GetDevice())
        (*GetDevice()->GetStats())[STAT_EFFECT_PARAMS]++;
}

// ---- the effect operations ----

int CDX9_HLSL_Shader::FindTechnique(const char* name)
{
    // Case is ignored, and the first of several equal names wins.
    for (size_t i = 0; i < m_techniques.size(); ++i)
        if (strcasecmp(m_techniques[i].name.c_str(), name) == 0)
            return int(i);
    return -1;
}

FxHandle CDX9_HLSL_Shader::GetParamHandle(const char* name, FxHandle parent)
{
    return m_effect ? m_effect->GetParameterByName(parent, name) : nullptr;
}

int CDX9_HLSL_Shader::SetValue(FxHandle parameter, const void* data, uint32_t bytes)
{
    if (!m_effect)
        return 0;
    NoteParamSet();
    return Answer(m_effect->SetValue(parameter, data, bytes), "CDX9_HLSL_Shader::SetValue()");
}

int CDX9_HLSL_Shader::SetMatrix(FxHandle parameter, const Matrix44& matrix)
{
    if (!m_effect)
        return 0;
    NoteParamSet();
    D3DXMATRIX rows;
    // Copies sixteen floats as they lie; D3DX does the transposing, so the value in m[3] arrives
    // where m[12] would have gone.
    std::memcpy(&rows, matrix.m, sizeof(rows));
    return Answer(m_effect->SetMatrixTranspose(parameter, &rows), "CDX9_HLSL_Shader::SetMatrix()");
}

int CDX9_HLSL_Shader::SetMatrixChecked(FxHandle parameter, const Matrix44& matrix)
{
    return SetMatrix(parameter, matrix);
}

int CDX9_HLSL_Shader::SetFloatChecked(FxHandle parameter, float value)
{
    return m_effect ? SetFloat(parameter, value) : 0;
}

int CDX9_HLSL_Shader::SetFloat(FxHandle parameter, float value)
{
    NoteParamSet();
    return Answer(m_effect->SetFloat(parameter, value), "CDX9_HLSL_Shader::SetFloat()");
}

void CDX9_HLSL_Shader::SetPremultMatrix(const Matrix44* matrix)
{
    // Null only lowers the flag. m_premult keeps its old contents, so the flag must be checked
    // before the matrix is used.
    m_has_premult = matrix != nullptr;
    if (matrix)
        m_premult = *matrix;
}

int CDX9_HLSL_Shader::CommitChanges()
{
    // D3DX needs this call for values set between BeginPass and EndPass to reach the device before
    // the next draw.
    return m_effect ? Answer(m_effect->CommitChanges(), "CDX9_HLSL_Shader::CommitChanges()") : 0;
}

int CDX9_HLSL_Shader::BeginTechnique(int index, int* passes)
{
    if (!m_effect || index < 0 || index >= int(m_techniques.size())) {
        Error("%s", "CDX9_HLSL_Shader::BeginTechnique(): no such technique");
        return 0;
    }
    UINT count = 0;
    HRESULT hr = m_effect->SetTechnique(m_techniques[size_t(index)].handle);
    // With these flags End does not restore shaders or sampler states, so the caller has to
    // restore what it needs.
    if (SUCCEEDED(hr))
        hr = m_effect->Begin(&count, D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE);
    if (FAILED(hr)) {
        Error("%s", D3DErrorText(int32_t(hr)));
        return 0;
    }
    // The current technique changes only after both calls succeeded; m_pass becomes -1 so that
    // SetPass(0) really begins pass 0.
    m_technique = index;
    m_pass = -1;
    if (passes)
        *passes = int(count);
    return 1;
}

int CDX9_HLSL_Shader::End()
{
    return m_effect ? Answer(m_effect->End(), "CDX9_HLSL_Shader::End()") : 0;
}

int CDX9_HLSL_Shader::BeginEffectPass(int pass)
{
    if (!m_effect || !Answer(m_effect->BeginPass(UINT(pass)), "CDX9_HLSL_Shader::BeginPass()"))
        return 0;
    m_pass = pass;
    return 1;
}

int CDX9_HLSL_Shader::EndEffectPass()
{
    if (!m_effect)
        return 0;
    // Cleared before the call, so that even after a failing EndPass a later SetPass begins its
    // pass instead of ending this one again.
    m_pass = -1;
    return Answer(m_effect->EndPass(), "CDX9_HLSL_Shader::EndPass()");
}

int CDX9_HLSL_Shader::GetPassCount()
{
    // The range test is needed because SetCurrentTechnique stores any index unchecked.
    if (!m_effect || m_technique < 0 || m_technique >= int(m_techniques.size()))
        return 0;
    return m_techniques[size_t(m_technique)].passes;
}

int CDX9_HLSL_Shader::PrepareFixedPasses()
{
    AssertFailed("hlsl_shader", __LINE__);
    return 1;
}

int CDX9_HLSL_Shader::ApplyMaterial(int skip, int reserved, float time, int reserved2)
{
    return Apply(skip, reserved, time, reserved2, nullptr);
}

int CDX9_HLSL_Shader::EndAll(int, int, int end_technique)
{
    // A failing EndPass does not stop the technique from being ended; it only turns the answer
    // into 0.
    int result = 1;
    if (m_pass != -1 && !EndEffectPass())
        result = 0;
    if (end_technique && !End())
        result = 0;
    return result;
}

int CDX9_HLSL_Shader::SetPass(int pass)
{
    if (pass == m_pass)
        return 1;
    // Going from pass 0 to pass 1 ends 0 and then begins 1. If ending fails, the new pass is not
    // begun and m_pass is already -1.
    if (m_pass != -1 && !EndEffectPass())
        return 0;
    return BeginEffectPass(pass);
}

void CDX9_HLSL_Shader::OnResetDevice()
{
    if (m_effect)
        m_effect->OnResetDevice();
}

void CDX9_HLSL_Shader::OnLostDevice()
{
    // Direct3D 9 wants this before the device is reset, and OnResetDevice after it.
    if (m_effect)
        m_effect->OnLostDevice();
}

const char* CDX9_HLSL_Shader::GetTechniqueName(int index)
{
    // The pointer refers to the stored string and is good only until the technique list is
    // cleared.
    return index >= 0 && index < int(m_techniques.size()) ? m_techniques[size_t(index)].name.c_str() : nullptr;
}

const char* CDX9_HLSL_Shader::GetCurrentTechniqueName()
{
    return GetTechniqueName(m_technique);
}

FxHandle CDX9_HLSL_Shader::GetParamHandleByIndex(int index)
{
    return m_effect && index >= 0 ? m_effect->GetParameter(nullptr, UINT(index)) : nullptr;
}

int CDX9_HLSL_Shader::SelectTechnique(const char* name)
{
    const int index = FindTechnique(name);
    if (index < 0)
        return 0;
    // Records the index only; the effect itself learns of it in BeginTechnique.
    m_technique = index;
    return 1;
}

namespace {

int RegisterHLSLShader(CEngineCore* core)
{
    return RegisterCoreFactory(core, "dx_hlsl_shader", [] { return new CDX9_HLSL_Shader; });
}

// The variable exists for its initialiser, which queues the registration during static
// initialisation.
[[maybe_unused]] const int g_hlsl_shader_registered = AddCoreLink(RegisterHLSLShader);

} // namespace
