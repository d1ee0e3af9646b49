// CDX9_HLSL_Shader: a shader whose drawing is an HLSL effect. A shader
// script's custom block ("CUSTOMSHADER dx_hlsl_shader" "<script>") makes it
// and names a script; the script's OnCreate chooses an effect file with the
// hardware predicates (hlsl_exports.h) and loads it with LoadFXFile. Loading
// classifies every top-level parameter by its semantic (the matrices, the
// material values, the time) or, for a texture without one, by its
// annotations (a texture file, a texture unit, a render target), looks up
// the standard matrices "World", "View", "Proj" and "ViewProj" and lists the
// techniques. Apply then begins the current technique and sets the
// frame-class bindings; the frame passes set the per-object values through
// the handles, pass by pass.
//
// Life: constructed (no effect; the first instance creates the effect pool
// that every effect shares, the last releases it) → Init reads the block,
// loads the script and runs OnCreate, then takes "sort_value" → LoadFXFile
// (again at will: each load replaces the bindings and techniques) → Apply,
// SetPass, CommitChanges, EndAll every frame → lost and reset forwarded to
// the effect → destroyed: OnDestroy, then the bindings, the effect and the
// script. Every failure of the effect is reported with its text and answered
// with 0. Main thread only.
#pragma once

#include "render/shader/shader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CRenderTargetProvider;
class ID3DXEffect;
class IDirect3DBaseTexture9;

// Binding kinds: the matrix products, the material values, a texture, a caller's value, the
// pre-multiplied world, a render target and the time.
enum EFxBindKind : int32_t {
    FXB_PROJECTION = 0,
    FXB_VIEW = 1,
    FXB_WORLD = 2,
    FXB_WORLDVIEW = 3,
    FXB_WORLDVIEWPROJECTION = 4,
    FXB_VIEWPROJECTION = 5,
    FXB_TEXTURE = 6,
    FXB_MATERIAL_AMBIENT = 7,
    FXB_MATERIAL_DIFFUSE = 8,
    FXB_MATERIAL_SPECULAR = 9,
    FXB_MATERIAL_POWER = 10,
    FXB_SET_BY_CALLER = 11,
    FXB_PREMULT_WORLD = 12,
    FXB_RENDER_TARGET = 13,
    FXB_TIME = 14,
};

// Update classes: the lists bindings go to. Apply sets the frame class only.
enum EFxUpdateClass : int32_t { FXU_FRAME = 0, FXU_UNASSIGNED = 1, FXU_OBJECT = 2, FXU_CALLER = 3, FXU_COUNT = 4 };

// One bound parameter. extra: the texture unit of a texture binding (-1 for none), the CRC-32 of
// the rt_id of a render-target binding.
struct t_fx_binding {
    int32_t kind = 0;
    FxHandle parameter = nullptr;
    TexHandle texture = 0;  // held by the binding
    uint32_t extra = 0;
};

struct t_fx_technique_info {
    std::string name;
    FxHandle handle = nullptr;
    int passes = 0;
};

// The standard matrices every effect is expected to declare.
enum EFxStdMatrix : int32_t { FXS_WORLD = 0, FXS_VIEW = 1, FXS_PROJ = 2, FXS_VIEWPROJ = 3, FXS_COUNT = 4 };

class CDX9_HLSL_Shader : public CShader {
    CV_DECLARE_RTTI()

public:
    static constexpr int kTextureUnits = 8;
    // The shader's script object (hlsl_exports.h).
    class CScript;

    CDX9_HLSL_Shader();
    // Runs "OnDestroy", releases the bindings, the effect and the pool's share.
    ~CDX9_HLSL_Shader() override;

    // ---- the custom block ----
    // Reads the block's string (a script beside the shader script, or in the root folder when the
    // stream's name has no drive) and loads that script; OnCreate runs when it loaded → 1. A token
    // that is not a string reports "Error parsing CDX9_HLSL_Shader from "%s"" → 0.
    virtual int Parse(CIStream* stream);
    // Parse, then "sort_value" becomes the sort value → whether Parse succeeded.
    bool Init(CIStream* stream, CShader** custom, const ShaderSymbolSources& sources, int load_option) override;
    // Compiles the effect file (engine path) in the shared pool and binds it in place of the
    // current one → 1; on any failure (reported) → 0 and the current effect stays.
    int LoadFXFile(const char* path);

    // ---- the effect operations of CShader ----
    int FindTechnique(const char* name) override;
    FxHandle GetParamHandle(const char* name, FxHandle parent) override;
    int SetValue(FxHandle parameter, const void* data, uint32_t bytes) override;
    // Sets the engine's matrix transposed (the effect reads row vectors) → 1.
    int SetMatrix(FxHandle parameter, const Matrix44& matrix) override;
    int CommitChanges() override;
    // Makes the technique current and begins it without saving shader or sampler state → 1 and
    // its pass count.
    int BeginTechnique(int index, int* passes) override;
    int End() override;
    int BeginEffectPass(int pass) override;
    int EndEffectPass() override;
    int GetShaderType() override { return 3; }
    int IsDrawnByRenderer() override { return 1; }
    int IsEffectShader() override { return 1; }
    // Not supported: an effect has no fixed-function passes (internal error) → 1.
    int PrepareFixedPasses() override;
    // Passes of the current technique, 0 without an effect or techniques.
    int GetPassCount() override;

    // ---- drawing ----
    // Begins the current technique and sets the frame-class bindings (the current view and
    // projection of the device, their products once each, textures, render targets from the
    // provider, the time) → 1; skip set → 1 without doing anything; 0 without techniques or when
    // the technique cannot begin.
    virtual int Apply(int skip, int reserved, float time, int reserved2, CRenderTargetProvider* provider);
    // Apply without a provider.
    virtual int ApplyMaterial(int skip, int reserved, float time, int reserved2);
    // Ends the current pass when there is one, and the technique when end_technique is set → 0
    // when a call fails.
    virtual int EndAll(int reserved, int reserved2, int end_technique);
    // Pass i becomes current (the pass begun before is ended); nothing when it is current → 1.
    virtual int SetPass(int pass);
    virtual void OnResetDevice();
    virtual void OnLostDevice();
    virtual int GetTechniqueCount() { return int(m_techniques.size()); }
    // The name of technique i, null outside the list.
    virtual const char* GetTechniqueName(int index);
    virtual const char* GetCurrentTechniqueName();
    virtual int GetCurrentTechnique() { return m_technique; }
    virtual FxHandle GetParamHandleByIndex(int index);
    // The named technique becomes current → 1; 0 when there is none.
    virtual int SelectTechnique(const char* name);
    virtual void SetCurrentTechnique(int index) { m_technique = index; }

    // ---- setters of the frame passes (each counts and clears the changed flag) ----
    // 0 without an effect.
    int SetFloatChecked(FxHandle parameter, float value);
    // The effect must exist.
    int SetFloat(FxHandle parameter, float value);
    int SetMatrixChecked(FxHandle parameter, const Matrix44& matrix);
    // The matrix that PREMULT_WORLD puts in front of the world; null clears it.
    void SetPremultMatrix(const Matrix44* matrix);

    // ---- what tests and the renderer read ----
    ID3DXEffect* GetEffect() const { return m_effect; }
    const std::vector<t_fx_binding>& GetBindings(int update_class) const { return m_bindings[update_class]; }
    FxHandle GetUnitParam(int unit) const { return m_units[unit]; }
    FxHandle GetStdMatrix(int which) const { return m_std[which]; }
    // Matrix products Apply computed since the shader was made (each at most once per Apply).
    int GetProductsComputed() const { return m_products_computed; }

private:
    // Drops the bindings (releasing their textures), the units and the techniques.
    void ClearBindings();
    void ClassifyParameter(FxHandle parameter);
    void ClassifyTexture(FxHandle parameter);
    // Counts a parameter set and clears the changed flag.
    void NoteParamSet();
    int Answer(long hr, const char* where);

    std::unique_ptr<CScript> m_script;
    ID3DXEffect* m_effect = nullptr;
    std::vector<t_fx_technique_info> m_techniques;
    int m_technique = 0;
    int m_pass = -1;
    bool m_params_changed = false;
    std::vector<t_fx_binding> m_bindings[FXU_COUNT];
    FxHandle m_units[kTextureUnits] = {};
    FxHandle m_std[FXS_COUNT] = {};
    Matrix44 m_premult;
    bool m_has_premult = false;
    int m_products_computed = 0;
};
