// The shader object's life: construction, the effect operations that only
// effect shaders fill in, names, passes and their release.
#include "render/shader/shader.h"

#include "foundation/kernel/assert.h"
#include "render/rend_device.h"

// Handles a shader's start and end, and supplies placeholder effect operations that assert and
// return 0 or null until a derived class overrides them. Release runs from the shader down through
// its passes to their stages, handing textures and state blocks back to the device the shader
// holds, so that device must outlive it.
CRTTI CShader::ms_rtti("CShader", sizeof(CShader), &CBaseObject::ms_rtti);

namespace {

// The effect operations of the shader base belong to the effect shaders.
constexpr const char* kShaderBase = "shader_base";

} // namespace

CShader::CShader(CRendDevice* device) : m_device(device) {}

CShader::~CShader()
{
    // Virtual dispatch in a destructor stops at this class, so a derived override of ReleasePasses
    // does not run here.
    ReleasePasses();
    ReleasePackedMap();
}

void CShader::ClearFields()
{
    m_game_material = nullptr;
    m_name = static_cast<const char*>(nullptr);
    m_sort_value = m_hw_light = 0;
    // Destroys the pass records without handing their textures or blocks to the device; a shader
    // still holding any needs ReleasePasses first.
    m_passes.clear();
    m_current_pass = nullptr;
    m_main_texture = m_packed_map = 0;
    m_material_info = {};
    m_alpha_ref = m_alpha_func = 0;
    m_flags = 0;
    m_load_option = 0;
}

int CShader::FindTechnique(const char*) { return -1; }

FxHandle CShader::GetParamHandle(const char*, FxHandle)
{
    AssertFailed(kShaderBase, __LINE__);
    return nullptr;
}

int CShader::SetValue(FxHandle, const void*, uint32_t)
{
    AssertFailed(kShaderBase, __LINE__);
    return 0;
}

int CShader::SetMatrix(FxHandle, const Matrix44&)
{
    AssertFailed(kShaderBase, __LINE__);
    return 0;
}

int CShader::CommitChanges()
{
    AssertFailed(kShaderBase, __LINE__);
    return 0;
}

int CShader::BeginTechnique(int, int*)
{
    AssertFailed(kShaderBase, __LINE__);
    return 0;
}

int CShader::End()
{
    AssertFailed(kShaderBase, __LINE__);
    return 0;
}

int CShader::BeginEffectPass(int)
{
    AssertFailed(kShaderBase, __LINE__);
    return 0;
}

int CShader::EndEffectPass()
{
    AssertFailed(kShaderBase, __LINE__);
    return 0;
}

int CShader::SetName(const char* name)
{
    m_name = name;
    return 1;
}

const char* CShader::DisplayName() const
{
    if (!m_name.IsEmpty())
        return m_name.GetText();
    return m_script_path.c_str();
}

const t_shader_pass* CShader::GetPass(int index) const
{
    return index >= 0 && index < int(m_passes.size()) ? m_passes[size_t(index)].get() : nullptr;
}

void CShader::ReleasePassBlocks(t_shader_pass& pass)
{
    // Looping over the members' addresses lets the reset below reach the pass itself; a block
    // whose deletion fails is reported and still dropped, so it is never deleted twice.
    for (IDirect3DStateBlock9** block : {&pass.apply_block, &pass.restore_block}) {
        if (*block && m_device && !m_device->DeleteStateBlock(*block))
            AssertFailed("shader", __LINE__);
        *block = nullptr;
    }
}

void CShader::ReleasePass(t_shader_pass& pass)
{
    for (int i = 0; i < pass.stage_count; ++i) {
        t_shader_stage& stage = pass.stages[i];
        if (m_device) {
            if (stage.texture)
                m_device->ReleaseTexture(stage.texture);
            for (TexHandle frame : stage.frame_textures) {
                if (frame)
                    m_device->ReleaseTexture(frame);
            }
        }
        stage.texture = 0;
        // Keeps the frame count and zeroes the handles: 8 frames stay 8 entries of 0, so a second
        // release finds nothing.
        stage.frame_textures.assign(stage.frame_textures.size(), 0);
    }
    ReleasePassBlocks(pass);
}

void CShader::ReleasePasses()
{
    for (auto& pass : m_passes)
        ReleasePass(*pass);
    m_passes.clear();
    // Cleared along with the passes so that it cannot dangle.
    m_current_pass = nullptr;
    m_main_texture = 0;
}
