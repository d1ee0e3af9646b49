/*
 * Connects a script-driven shader block to a compiled Direct3D effect. Init reads one string,
 * loads that script and runs its OnCreate; the exported LoadFXFile then calls back into the owning
 * shader, which compiles the file and keeps the result in m_effect. The other methods pass their
 * calls on to m_effect, and while it is null they answer 0, -1 or a null handle instead. All
 * effects are made in one pool, which is created on first use.
 */
#include "support/render/effect_test_shader.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/io/istream.h"
#include "render/effect/effect_file.h"
#include "render/shader/shader_lexer.h"
#include "script/object/script_object.h"
#include "script/object/script_value.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

// The pool every test effect shares, made with the first effect and kept for the process.
ID3DXEffectPool* SharedPool()
{
    static ID3DXEffectPool* pool = [] {
        ID3DXEffectPool* made = nullptr;
        D3DXCreateEffectPool(&made);
        return made;
    }();
    return pool;
}

int Answer(HRESULT hr)
{
    // SUCCEEDED holds for every non-negative code, so S_FALSE also becomes 1.
    return SUCCEEDED(hr) ? 1 : 0;
}

} // namespace

// The shader's script object: it exports LoadFXFile to the script.
class CTestEffectShader::CScript : public CScriptObject {
public:
    explicit CScript(CTestEffectShader* owner) : m_owner(owner)
    {
        RegisterExportFunc("LoadFXFile", LoadFXFileExport, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    }

private:
    static int LoadFXFileExport(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        // The argument's type is checked before its string member is read below; a mismatch ends
        // the call with 0.
        if (!ScriptParamIs(object, params, 0, SV_STRING, "LoadFXFile"))
            return 0;
        // An argument of "a.fx" becomes DATA\HLSL10\a.fx.
        const std::string path = std::string("DATA\\HLSL10\\") + params->values[0].value.s;
        // The script learns of a failed load through result; the return value stays 1 because the
        // call itself was carried out.
        result->value.i = static_cast<CScript*>(object)->m_owner->LoadFXFile(path.c_str()) ? 1 : 0;
        return 1;
    }
    // Not owned: the shader owns this object through m_script, so the pointer stays valid for the
    // script's whole life.
    CTestEffectShader* m_owner;
};

CTestEffectShader::CTestEffectShader() : m_script(std::make_unique<CScript>(this)) {}

CTestEffectShader::~CTestEffectShader()
{
    if (m_effect)
        m_effect->Release();
}

bool CTestEffectShader::Init(CIStream* stream, CShader**, const ShaderSymbolSources&, int)
{
    CToken token = stream->NextToken();
    const bool is_string = token.kind == ST_STRING;
    // Copied before token.Clear(), so the name does not depend on the token's text afterwards.
    const std::string name = is_string ? token.text : "";
    token.Clear();
    if (!is_string) {
        Error("Error parsing CDX9_HLSL_Shader from \"%s\"", stream->GetName());
        return false;
    }
    // An empty string is accepted: no script runs and the shader simply has no effect.
    if (name.empty())
        return true;
    const t_path_parts parts = SplitPath(stream->GetName());
    const std::string script = parts.drive + parts.dir + name;
    if (!m_script->SetScript(script.c_str(), nullptr, nullptr, 1))
        return false;
    // OnCreate is optional and its outcome is not looked at, so Init answers true even when the
    // effect file failed to load.
    if (CScriptBlock* block = m_script->GetScriptFuncHandle("OnCreate"))
        m_script->PExecScriptFunc(block, m_script.get(), {CScriptValue::Handle(m_script.get())});
    return true;
}

bool CTestEffectShader::LoadFXFile(const char* path)
{
    ID3DXEffect* effect = nullptr;
    // Compiling into a local keeps the current effect in use when the new file fails; only a
    // success releases the old one.
    if (!LoadEffectFile(GetDevice(), SharedPool(), path, &effect, "CDX9_HLSL_Shader::LoadFXFile():"))
        return false;
    if (m_effect)
        m_effect->Release();
    m_effect = effect;
    return true;
}

int CTestEffectShader::FindTechnique(const char* name)
{
    D3DXEFFECT_DESC desc = {};
    if (!m_effect || FAILED(m_effect->GetDesc(&desc)))
        return -1;
    // The first technique whose name matches, ignoring case, wins; its index is what
    // BeginTechnique takes.
    for (UINT i = 0; i < desc.Techniques; ++i) {
        D3DXTECHNIQUE_DESC technique = {};
        if (SUCCEEDED(m_effect->GetTechniqueDesc(m_effect->GetTechnique(i), &technique)) &&
            strcasecmp(technique.Name, name) == 0)
            return int(i);
    }
    return -1;
}

FxHandle CTestEffectShader::GetParamHandle(const char* name, FxHandle parent)
{
    return m_effect ? m_effect->GetParameterByName(parent, name) : nullptr;
}

int CTestEffectShader::SetValue(FxHandle parameter, const void* data, uint32_t bytes)
{
    return m_effect ? Answer(m_effect->SetValue(parameter, data, bytes)) : 0;
}

int CTestEffectShader::SetMatrix(FxHandle parameter, const Matrix44& matrix)
{
    if (!m_effect)
        return 0;
    D3DXMATRIX rows;
    // Copies the matrix in its own storage order; the transposition happens inside
    // SetMatrixTranspose.
    std::memcpy(&rows, matrix.m, sizeof(rows));
    return Answer(m_effect->SetMatrixTranspose(parameter, &rows));
}

int CTestEffectShader::CommitChanges()
{
    return m_effect ? Answer(m_effect->CommitChanges()) : 0;
}

int CTestEffectShader::BeginTechnique(int index, int* passes)
{
    UINT count = 0;
    // *passes is written only when both calls succeed. The flags keep Begin from saving shader and
    // sampler states, so after End these stay as the passes left them.
    if (!m_effect || FAILED(m_effect->SetTechnique(m_effect->GetTechnique(UINT(index)))) ||
        FAILED(m_effect->Begin(&count, D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE)))
        return 0;
    *passes = int(count);
    return 1;
}

int CTestEffectShader::End()
{
    return m_effect ? Answer(m_effect->End()) : 0;
}

int CTestEffectShader::BeginEffectPass(int pass)
{
    return m_effect ? Answer(m_effect->BeginPass(UINT(pass))) : 0;
}

int CTestEffectShader::EndEffectPass()
{
    return m_effect ? Answer(m_effect->EndPass()) : 0;
}

int RegisterTestEffectShader(CEngineCore* core)
{
    return RegisterCoreFactory(core, "dx_hlsl_shader", [] { return new CTestEffectShader; });
}
