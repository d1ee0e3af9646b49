// The shader on the render device: loading the stage textures, recording each
// pass as state blocks, drawing a pass (plain or for a time), and what
// renderers ask of the passes.
#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "platform/d3d9/d3d9_state.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/shader/shader_tables.h"
#include "render/shader/shader_waves.h"

#include <algorithm>
#include <cmath>

namespace {

// Texture load flags of the stages.
constexpr uint32_t kLoadCube = 0x100;
constexpr uint32_t kLoadNoResize = 0x200;
constexpr uint32_t kLoadInScriptFolder = 0x800;

// The coordinate indices of SetTextureAndCoords.
constexpr int kCoordsCameraPosition = 1000;
constexpr int kCoordsCameraNormal = 1001;
constexpr int kCoordsCameraReflection = 1002;

constexpr uint32_t kSkyTextureFactor = 0x00FFFF00;

RSValue FloatState(float value) { return RSValue(D3DFloatState(value)); }

Matrix44 Identity()
{
    Matrix44 identity;
    identity.SetIdentity();
    return identity;
}

int TextureTransformKind(int stage) { return TRANSFORM_TEXTURE0 + stage; }

// The frame an animated map shows at time t: the first whose running sum of durations is not
// below the position in the cycle, else the last.
size_t AnimationFrame(const t_shader_stage& stage, float t)
{
    // Subtracting whole cycles leaves a position within one cycle, for negative times too. With
    // durations 1, 2 and 1, t = 9.5 gives 9.5 - 4 * 2 = 1.5; the running sum 1 is below it and 3
    // is not, so frame 1 shows.
    const float total = stage.total_duration;
    const float position = t - total * std::floor(t / total);
    float sum = 0.0f;
    for (size_t i = 0; i < stage.frame_durations.size(); ++i) {
        sum += stage.frame_durations[i];
        // The negated comparison also holds when the position is not a number, as with a total of
        // 0, and then gives frame 0.
        if (!(sum < position))
            return i;
    }
    return stage.frame_durations.size() - 1;
}

} // namespace

// Tries the name as it stands, then, if retry_in_folder is set, the same name beside the script. A
// failed load is reported and gives 0; without a device the result is 0 with no report.
TexHandle CShader::LoadStageTexture(const std::string& name, uint32_t flags, bool retry_in_folder)
{
    if (!m_device)
        return 0;
    TexHandle handle = m_device->LoadTexture(name.c_str(), flags);
    if (!handle && retry_in_folder) {
        const t_path_parts parts = SplitPath(m_script_path);
        handle = m_device->LoadTexture((parts.drive + parts.dir + name).c_str(), flags | kLoadInScriptFolder);
    }
    if (!handle)
        Error("%s: cannot bound texture \"%s\"", "CShader::StageBoundTextures():", name.c_str());
    return handle;
}

// Fills the handles that BeginPassAnimated binds. A texture that fails to load leaves 0 in its
// place and does not stop the rest, so the result is true even then.
bool CShader::StageBoundTextures(t_shader_pass& pass)
{
    for (int i = 0; i < pass.stage_count; ++i) {
        t_shader_stage& stage = pass.stages[i];
        if (!stage.map_name.empty()) {
            const uint32_t flags = stage.flags & SSTAGE_NORESIZE  ? kLoadNoResize
                                   : stage.flags & SSTAGE_CUBEMAP ? kLoadCube
                                                                  : 0;
            stage.texture = LoadStageTexture(stage.map_name, flags, true);
        }
        const uint32_t frame_flags = stage.flags & SSTAGE_ANIMCUBEMAP ? kLoadCube : 0;
        // The frames are stored by index, so frame_textures must already be as long as
        // frame_names.
        for (size_t f = 0; f < stage.frame_names.size(); ++f)
            stage.frame_textures[f] = LoadStageTexture(stage.frame_names[f], frame_flags, false);
        if (!(stage.flags & SSTAGE_ANY_MAP))
            Log("%s: WARNING: no map assigned for pass (%d)", DisplayName(), i + 1);
    }
    return true;
}

// Has to run between BeginStateBlock and EndStateBlock, where Direct3D records the calls instead
// of carrying them out. Transforms that change with time are recorded as placeholders, which makes
// them part of what the restore block captures and puts back.
void CShader::RecordStage(const t_shader_stage& stage, int i, CRendDevice* device)
{
    switch (stage.generator) {
    case TCGEN_ENV:
    case TCGEN_REFLECTION:
        device->SetTextureAndCoords(i, nullptr,
                                    stage.generator == TCGEN_ENV ? kCoordsCameraNormal : kCoordsCameraReflection);
        device->SetSamplerState(i, SAMPLER_TEXTURETRANSFORM, TEXTRANSFORM_COUNT3);
        break;
    case TCGEN_PROJECTION:
    case TCGEN_CAMERASPACEPOS:
    case TCGEN_PLANAR:
    case TCGEN_WORLDSPACEPOS:
        device->SetTextureAndCoords(i, nullptr, kCoordsCameraPosition);
        device->SetSamplerState(i, SAMPLER_TEXTURETRANSFORM, TEXTRANSFORM_COUNT3);
        break;
    case TCGEN_PROJECTSHADOW:
        device->SetTextureAndCoords(i, nullptr, kCoordsCameraPosition);
        device->SetSamplerState(i, SAMPLER_TEXTURETRANSFORM, TEXTRANSFORM_COUNT3 | TEXTRANSFORM_PROJECTED);
        device->SetTransform(TextureTransformKind(i), Identity());
        break;
    default:
        break;
    }
    // Coming after the generator's settings, this replaces its transform flags. A plain BeginPass
    // thus draws a stage with modifiers untransformed, while BeginPassAnimated sets the flags
    // again and the matrix for the time.
    if (stage.mod_count) {
        device->SetSamplerState(i, SAMPLER_TEXTURETRANSFORM, 0);
        device->SetTransform(TextureTransformKind(i), Identity());
    } else if (stage.matrix_set) {
        device->SetTransform(TextureTransformKind(i), stage.matrix);
    }
    // Operation 19 takes the stage's colour and alpha operations separately; the others translate
    // to one combined device operation.
    if (stage.texture_op == 19) {
        device->SetStageColorOp(i, ShaderUserColorOpToDevice(stage.color_op));
        device->SetStageAlphaOp(i, ShaderUserAlphaOpToDevice(stage.alpha_op));
    } else {
        const int op = ShaderTextureOpToDevice(stage.texture_op);
        if (!device->IsStageOperationSupported(op))
            Error("%s: shader \"%s\" mtex stage %d, unsupported texture operation: %s !",
                  "CShader::StageBuildDevStateBlkMTex():", DisplayName(), i, ShaderTextureOpName(stage.texture_op));
        device->SetTextureStageOperation(i, op);
    }
    device->SetSamplerState(i, SAMPLER_ADDRESS, ShaderAddressToDevice(stage.address));
    // Linear filtering (code 2) is the device's default and is not recorded.
    if (stage.min_filter != 2)
        device->SetSamplerState(i, SAMPLER_MINFILTER, 0);
    if (stage.mag_filter != 2)
        device->SetSamplerState(i, SAMPLER_MAGFILTER, 0);
    if (stage.mip_filter != 2)
        device->SetSamplerState(i, SAMPLER_MIPFILTER, stage.mip_filter);
    device->SetSamplerState(i, SAMPLER_ALPHAARG1, stage.alpha_source ? TEXARG_TEXTURE : TEXARG_DIFFUSE);
    // The states are addressed as SAMPLER_COLORARG1 + k, so their four constants must stay
    // consecutive and in the order of stage.args.
    for (int k = 0; k < 4; ++k) {
        if (stage.args[k] != SARG_NOT_SET)
            device->SetSamplerState(i, SAMPLER_COLORARG1 + k, ShaderStageArgToDevice(stage.args[k]));
    }
    // Stages are recorded after the pass's own states, so this factor replaces the one
    // SPASS_TEXTUREFACTOR set.
    if (stage.flags & SSTAGE_SKY_LIGHTING)
        device->SetRenderState(RENDERSTATE_TEXTUREFACTOR, kSkyTextureFactor);
}

// Records the pass into a new block without changing the device. CreateStateBlocks calls it twice
// and needs the same set of states in both blocks, so what is recorded must not depend on anything
// that changes in between. Once recording has begun, each path must reach EndStateBlock, or the
// device would be left recording.
IDirect3DStateBlock9* CShader::StageBuildDevStateBlkMTex(t_shader_pass& pass, CRendDevice* device)
{
    if (!device->BeginStateBlock()) {
        Error("%s: begin state block failed", DisplayName());
        return nullptr;
    }
    const uint32_t flags = pass.flags;
    if (!(flags & SPASS_NO_BLEND)) {
        device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
        device->SetRenderState(RENDERSTATE_SRCBLEND, ShaderBlendToDevice(pass.src_blend));
        device->SetRenderState(RENDERSTATE_DESTBLEND, ShaderBlendToDevice(pass.dst_blend));
    }
    if (pass.depth_func != CMP_LESSEQUAL)
        device->SetRenderState(RENDERSTATE_ZFUNC, pass.depth_func);
    if (pass.alpha_func != CMP_ALWAYS) {
        if (!(flags & SPASS_ALPHATEST))
            Log("%s: WARNING : alpha func without alpha testing enabled !", DisplayName());
        device->SetRenderState(RENDERSTATE_ALPHAFUNC, pass.alpha_func);
    }
    if (flags & SPASS_COLORKEY)
        Error("%s: colorkeying not supported", DisplayName());
    if (flags & SPASS_NO_DEPTH_WRITE)
        device->SetRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    // Culling of back faces is the device's default and is not recorded.
    if (flags & SPASS_CULLFRONT)
        device->SetRenderState(RENDERSTATE_CULLMODE, CULL_CW);
    if (flags & SPASS_CULLNONE)
        device->SetRenderState(RENDERSTATE_CULLMODE, CULL_NONE);
    if (flags & SPASS_COLOR_WRITE_MASK)
        device->SetRenderState(RENDERSTATE_COLORWRITEENABLE, pass.color_write_mask);
    if (flags & SPASS_NO_LIGHTING)
        device->SetRenderState(RENDERSTATE_LIGHTING, 0);
    if (flags & SPASS_SPECULAR) {
        device->SetRenderState(RENDERSTATE_SPECULARENABLE, 1);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float specular[4] = {pass.specular[0] / 255.0f, pass.specular[1] / 255.0f, pass.specular[2] / 255.0f,
                                   1.0f};
        const float emissive[4] = {};
        device->SetMaterial(white, white, specular, emissive, pass.specular_power);
    }
    // Together with the opposite test above, this records the blend switch one way or the other,
    // so blending left on by earlier drawing does not carry into an opaque pass.
    if (flags & SPASS_NO_BLEND)
        device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, 0);
    // The animated set-up sets the reference of the wave.
    if (flags & SPASS_ALPHAREF)
        device->SetRenderState(RENDERSTATE_ALPHAREF, 0);
    if (flags & SPASS_ALPHATEST)
        device->SetRenderState(RENDERSTATE_ALPHATESTENABLE, 1);
    if (flags & SPASS_WIREFRAME)
        device->SetRenderState(RENDERSTATE_FILLMODE, 1);
    if (flags & SPASS_TEXTUREFACTOR)
        device->SetRenderState(RENDERSTATE_TEXTUREFACTOR, pass.texture_factor);
    if (flags & SPASS_FOG) {
        device->SetRenderState(RENDERSTATE_FOGMODE, FOG_LINEAR);
        device->SetRenderState(RENDERSTATE_FOGSTART, FloatState(pass.fog_start));
        device->SetRenderState(RENDERSTATE_FOGEND, FloatState(pass.fog_end));
        device->SetRenderState(RENDERSTATE_FOGCOLOR, pass.fog_color);
    } else if (flags & SPASS_FOG_EXP) {
        device->SetRenderState(RENDERSTATE_FOGMODE, FOG_EXP);
        device->SetRenderState(RENDERSTATE_FOGDENSITY, FloatState(pass.fog_density));
        device->SetRenderState(RENDERSTATE_FOGCOLOR, pass.fog_color);
    }
    if (m_flags & SURFACE_HW_LIGHT_OFF) {
        device->SetRenderState(RENDERSTATE_EMISSIVEMATERIALSOURCE, 1);
        // A light index from the script that the device has no light for is reported, not used.
        if (m_hw_light >= 0 && m_hw_light < device->GetMaxLights())
            device->EnableLight(m_hw_light, 0);
        else
            Error("%s: no hardware light %d to switch off", DisplayName(), m_hw_light);
    }
    // Stages beyond what the device has are not recorded: a pass of 10 on a device with 8 records
    // the first 8.
    const int stages = std::min<int>(pass.stage_count, device->GetMaxTextureStages());
    for (int i = 0; i < stages; ++i)
        RecordStage(pass.stages[i], i, device);
    return device->EndStateBlock();
}

// Can be called again after a device loss, because the old blocks of a pass are released before
// new ones are made. It stops at the first pass that fails.
bool CShader::CreateStateBlocks()
{
    for (auto& pass : m_passes) {
        ReleasePassBlocks(*pass);
        if (!m_device)
            return false;
        pass->apply_block = StageBuildDevStateBlkMTex(*pass, m_device);
        // The second recording is made for its list of states, not its values: BeginPass captures
        // the device's current values into it, and EndPass applies them.
        pass->restore_block = pass->apply_block ? StageBuildDevStateBlkMTex(*pass, m_device) : nullptr;
        if (!pass->restore_block)
            return false;
    }
    return true;
}

void CShader::ReleaseStateBlocks()
{
    for (auto& pass : m_passes)
        ReleasePassBlocks(*pass);
}

// Captures the device's values for the states of this pass, then applies the pass. In the other
// order the capture would save the pass's own values and EndPass could not bring the earlier ones
// back. Beginning the same pass twice without an EndPass loses them in the same way.
bool CShader::BeginPass(int index, CRendDevice* device)
{
    const t_shader_pass* pass = GetPass(index);
    if (!pass)
        return false;
    // Without blocks (not recorded, or the device lost) the pass changes nothing.
    if (pass->restore_block)
        device->CaptureStateBlock(pass->restore_block);
    if (pass->apply_block)
        device->ApplyStateBlock(pass->apply_block);
    m_current_pass = pass;
    return true;
}

bool CShader::EndPass(int index, CRendDevice* device)
{
    const t_shader_pass* pass = GetPass(index);
    if (!pass)
        return false;
    if (pass->restore_block)
        device->ApplyStateBlock(pass->restore_block);
    m_current_pass = nullptr;
    return true;
}

// The alpha reference and texture matrices set for the time need no undoing of their own, as
// recording put them in the restore block.
bool CShader::EndPassAnimated(int index, CRendDevice* device) { return EndPass(index, device); }

// Takes the first that applies: modifiers, a fixed matrix, the shadow projection; a stage with
// none of these keeps its transform. Matrices hold their translation in m[3] and m[7], and the
// factor multiplied in last acts on the coordinates first.
void CShader::SetStageTransform(t_shader_stage& stage, int i, int dimension, CRendDevice* device, float t)
{
    Matrix44 transform;
    if (stage.mod_count) {
        transform = stage.matrix_set ? stage.matrix : Identity();
        for (int m = 0; m < stage.mod_count; ++m) {
            Matrix44 mod;
            if (!TCModMatrix(stage.mods[m], t, dimension, &mod) && !m_reported_tcmod) {
                Error("%s: unsupported tcmod", DisplayName());
                m_reported_tcmod = true;
            }
            transform = transform.Multiply(mod);
        }
        if (stage.generator == TCGEN_WORLDSPACEPOS) {
            Matrix44 camera_to_world;
            // The device generates these coordinates in camera space; the inverse view takes them
            // back to the world before the modifiers act.
            device->GetInverseView(&camera_to_world);
            transform = transform.Multiply(camera_to_world);
        }
    } else if (stage.matrix_set) {
        // The node's box is looked up at the first animated draw and the matrix kept. The mark is
        // set whether or not the node was found, so a node that moves or appears later does not
        // change it.
        if (!stage.projection_node.empty() && !stage.projection_done) {
            CalcProjectionTextureMatrix(stage.projection_node.c_str(), &stage.matrix);
            stage.projection_done = 1;
        }
        Matrix44 camera_to_world;
        device->GetInverseView(&camera_to_world);
        transform = stage.matrix.Multiply(camera_to_world);
    } else if (stage.generator == TCGEN_PROJECTSHADOW) {
        Matrix44 bias;
        // Turns clip coordinates into texture coordinates: x from -1..1 to 0..1, y likewise but
        // flipped. The third row passes w on, because a projected transform of three coordinates
        // divides by the third. For x = 2, y = 1, w = 4: u = (1 + 2) / 4 = 0.75 and v = (-0.5 + 2)
        // / 4 = 0.375.
        const float rows[16] = {0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int k = 0; k < 16; ++k)
            bias.m[k] = rows[k];
        Matrix44 projection;
        device->GetTransform(TRANSFORM_PROJECTION, &projection);
        transform = bias.Multiply(projection);
    } else {
        return;
    }
    device->SetTransform(TextureTransformKind(i), transform);
}

bool CShader::BeginPassAnimated(int index, CRendDevice* device, float t)
{
    if (!GetPass(index))
        return false;
    t_shader_pass& pass = *m_passes[size_t(index)];
    ++(*device->GetStats())[STAT_ANIMATED_PASSES];
    // Must come before the settings below, since applying the block writes the recorded
    // placeholders over flags, matrices and alpha reference.
    BeginPass(index, device);
    for (int i = 0; i < pass.stage_count; ++i) {
        const t_shader_stage& stage = pass.stages[i];
        if (stage.flags & (SSTAGE_MAP | SSTAGE_CUBEMAP))
            device->SetTexture(i, device->GetCachedBitmap(stage.texture));
        else if ((stage.flags & SSTAGE_ANIMATED) && !stage.frame_textures.empty())
            device->SetTexture(i, device->GetCachedBitmap(stage.frame_textures[AnimationFrame(stage, t)]));
    }
    int dimensions[kMaxStages] = {};
    for (int i = 0; i < pass.stage_count; ++i) {
        // The flags are set again here because RecordStage left 0 for stages with modifiers. The
        // dimension goes on to TCModMatrix.
        switch (pass.stages[i].generator) {
        case TCGEN_VERTEX:
            dimensions[i] = 2;
            device->SetSamplerState(i, SAMPLER_TEXTURETRANSFORM, TEXTRANSFORM_COUNT2);
            break;
        case TCGEN_PROJECTSHADOW:
            dimensions[i] = 3;
            device->SetSamplerState(i, SAMPLER_TEXTURETRANSFORM, TEXTRANSFORM_COUNT3 | TEXTRANSFORM_PROJECTED);
            break;
        case TCGEN_COPY:
        case TCGEN_PLANAR:
            // The pass has already begun, so a caller that gets false here still needs
            // EndPassAnimated to bring the earlier states back.
            return false;
        default:
            dimensions[i] = 3;
            device->SetSamplerState(i, SAMPLER_TEXTURETRANSFORM, TEXTRANSFORM_COUNT3);
            break;
        }
    }
    for (int i = 0; i < pass.stage_count; ++i)
        SetStageTransform(pass.stages[i], i, dimensions[i], device, t);
    if (pass.flags & SPASS_ALPHAREF)
        device->SetRenderState(RENDERSTATE_ALPHAREF, TruncateToInt(EvalWave(t, pass.alpha_ref_wave)));
    return true;
}

// A stage without a map succeeds with texture 0, while an animated one gives false, having no
// single texture. The colour operation is the shader's own code, not the device value that
// GetStageOperations gives.
bool CShader::GetStageTexture(int pass_index, int stage_index, TexHandle* texture, uint8_t* color_op) const
{
    *texture = 0;
    const t_shader_pass* pass = GetPass(pass_index);
    if (!pass || stage_index < 0 || stage_index >= pass->stage_count)
        return false;
    const t_shader_stage& stage = pass->stages[stage_index];
    if (stage.flags & SSTAGE_ANIMATED)
        return false;
    if (stage.flags & (SSTAGE_MAP | SSTAGE_CUBEMAP))
        *texture = stage.texture;
    *color_op = stage.color_op;
    return true;
}

// Without blending both factors come back as -1, so the blending result has to be tested before
// they are used.
bool CShader::GetPassBlend(int pass_index, int* blending, int* source, int* destination) const
{
    const t_shader_pass* pass = GetPass(pass_index);
    if (!pass)
        return false;
    *blending = !(pass->flags & SPASS_NO_BLEND);
    *source = *blending ? ShaderBlendToDevice(pass->src_blend) : -1;
    *destination = *blending ? ShaderBlendToDevice(pass->dst_blend) : -1;
    return true;
}

bool CShader::GetStageOperations(int pass_index, int stage_index, int* color_op, int* alpha_op) const
{
    const t_shader_pass* pass = GetPass(pass_index);
    if (!pass || stage_index < 0 || stage_index >= pass->stage_count)
        return false;
    *color_op = ShaderUserColorOpToDevice(pass->stages[stage_index].color_op);
    *alpha_op = ShaderUserAlphaOpToDevice(pass->stages[stage_index].alpha_op);
    return true;
}

// Appends without clearing the list or dropping repeats; the names of animated frames are not
// included.
void CShader::CollectTextureNames(std::vector<std::string>& names) const
{
    for (const auto& pass : m_passes) {
        for (int i = 0; i < pass->stage_count; ++i) {
            if (!pass->stages[i].map_name.empty())
                names.push_back(pass->stages[i].map_name);
        }
    }
}

bool CShader::CalcProjectionTextureMatrix(const char* node, Matrix44* matrix)
{
    *matrix = Matrix44();
    CSceneIface* scene = g_EngineCore ? QueryCoreIface<CSceneIface>(g_EngineCore->GetScene()) : nullptr;
    CSceneObjectIface* object = scene ? QueryCoreIface<CSceneObjectIface>(scene->FindObjectByName(node)) : nullptr;
    Vec3 minimum, maximum;
    // A missing core, scene, object or box ends in the same report, with the matrix already reset
    // to a default one.
    if (!object || !object->GetCurrentWorldBox(&minimum, &maximum)) {
        Error("CShader::CalcProjectionTextureMatrix(): cannto found node \"%s\"", node);
        return false;
    }
    const float width = maximum.x - minimum.x;
    const float depth = maximum.z - minimum.z;
    // The low x side of the box gets 0 and the high side 1: with x from 10 to 30 the width is 20,
    // so x = 15 gives 15 / 20 - 10 / 20 = 0.25.
    matrix->m[0] = 1.0f / width;
    matrix->m[3] = -minimum.x / width;
    matrix->m[6] = -1.0f / depth;
    matrix->m[7] = -minimum.z / depth;
    return true;
}
