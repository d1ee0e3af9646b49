// CShader: one shader script in memory. Init reads the script (text or
// binarized, shader_lexer.h) into at most four passes of at most six texture
// stages, the surface flags and values that renderers and game code read,
// and, when the script names one, a custom shader made by factory name;
// conditions are decided while reading (shader_condition.h). The shader loads
// the textures its stages name through its device, records each pass twice as
// a device state block (apply and restore), and draws a pass as BeginPass or
// BeginPassAnimated, the caller's geometry, then EndPass: the restore block,
// captured at the begin, puts back exactly the states the pass changed.
//
// The device: the one given to the constructor, else the core's render device
// when Init runs; a custom shader made by the script draws on the same one.
// Without a device a script is still read, but nothing is loaded or recorded.
// The shader cache owns shaders: it calls ReleaseStateBlocks when the device
// is lost and CreateStateBlocks when it is restored. Main thread only.
//
// A script that cannot be read reports "%s: shader %s syntax error , line %d"
// (with the reporting function's name, the stream's name and line) after the
// failing step's own message, and Init answers false; the passes read so far
// stay. Effect shaders of the render backend derive from this class: the
// effect operations (FindTechnique ... EndEffectPass) and GetShaderType are
// theirs to fill in; here FindTechnique answers -1, GetShaderType 0, and the
// others are internal errors.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "render/render_types.h"
#include "render/shader/shader_condition.h"
#include "render/shader/shader_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAIMaterial;
class CIStream;
class CRendDevice;
struct CToken;

class CShader : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int kMaxPasses = 4;
    static constexpr int kMaxStages = 6;
    static constexpr int kMaxTCMods = 4;
    // Deepest nesting of "IF" blocks.
    static constexpr int kMaxNesting = 64;
    // Frames an "ANIMMAP" or "ANIMCUBEMAP" may have.
    static constexpr int kMaxAnimFrames = 1024;

    // An empty shader (no passes) drawing on the device, or on the core's when null.
    explicit CShader(CRendDevice* device = nullptr);
    // Releases the passes (textures and state blocks).
    ~CShader() override;
    CShader(const CShader&) = delete;
    CShader& operator=(const CShader&) = delete;

    // ---- effect operations: the render backend's effect shaders fill these in ----
    // The index of the technique of that name → -1 here.
    virtual int FindTechnique(const char* name);
    virtual FxHandle GetParamHandle(const char* name, FxHandle parent);
    virtual int SetValue(FxHandle parameter, const void* data, uint32_t bytes);
    virtual int SetMatrix(FxHandle parameter, const Matrix44& matrix);
    virtual int CommitChanges();
    virtual int BeginTechnique(int index, int* passes);
    virtual int End();
    virtual int BeginEffectPass(int pass);
    virtual int EndEffectPass();
    // 0 for this class (the terrain shader answers 2, the effect shader 3).
    virtual int GetShaderType() { return 0; }
    // Whether the renderer's frame passes draw the material rather than the shader's own passes
    // → 0 here (the effect and terrain shaders answer 1).
    virtual int IsDrawnByRenderer() { return 0; }
    // Whether the shader draws through the techniques of an effect → 0 here (the effect shader
    // answers 1).
    virtual int IsEffectShader() { return 0; }
    // Readies the shader's own fixed-function passes → 1 here; the effect shader has none
    // (internal error), the terrain shader answers 0.
    virtual int PrepareFixedPasses() { return 1; }

    // ---- reading ----
    // Reads the script from the stream (the stream's name is the script path; relative texture
    // names are also tried in its folder) and finishes the shader: state blocks, main texture →
    // true. A custom shader the script made is handed out through *custom (owned by the caller;
    // null when none; custom may be null when the caller does not want it). The symbol sources
    // serve conditions and prints; the load option is kept (the shader cache passes 1).
    virtual bool Init(CIStream* stream, CShader** custom, const ShaderSymbolSources& sources, int load_option);
    // Releases every pass: its textures, its state blocks and its names.
    virtual void ReleasePasses();
    // Keeps the name as a shared string → 1.
    virtual int SetName(const char* name);
    // The name, or null.
    virtual const char* GetName() { return m_name.GetText(); }

    // ---- drawing ----
    // Counts an animated pass (statistics word 16), runs BeginPass, then binds the stage textures
    // for time t (animated maps by frame), the texture-coordinate counts and the texture transforms
    // (modifiers, texture matrices, shadow projection) and the alpha reference of its wave → true;
    // false for "TC_COPY" and "TC_PLANAR" stages (the pass stays applied) and for a missing pass.
    virtual bool BeginPassAnimated(int index, CRendDevice* device, float t);
    virtual bool EndPassAnimated(int index, CRendDevice* device);
    // Captures the pass's restore block (the current values of the states it changes), then applies
    // its apply block → true; false for a missing pass.
    virtual bool BeginPass(int index, CRendDevice* device);
    // Applies the pass's restore block → true; false for a missing pass.
    virtual bool EndPass(int index, CRendDevice* device);
    virtual int GetPassCount() { return int(m_passes.size()); }
    // Notifications around a load → 1; Init sends PostLoad at its end.
    virtual int PostCreate() { return 1; }
    virtual int PostLoad() { return 1; }
    // Records both blocks of every pass on the shader's device (blocks held are deleted first) →
    // true; false at the first pass that cannot be recorded (also without a device); true
    // without passes.
    virtual bool CreateStateBlocks();
    // Deletes both blocks of every pass.
    virtual void ReleaseStateBlocks();

    // ---- material info (shader_material.cpp) ----
    // Replaces the material-info record by one built from pass 0: its base and second texture,
    // the base texture's packed material map and the flags; also sets SURFACE_ALPHA_BLENDED when
    // the first pass blends source alpha over its inverse. Init runs it for the shader and for
    // its custom shader.
    virtual void BuildMaterialInfo();
    // The packed material map of the base texture (an engine path): loaded from its cache file
    // (rebuilt first in editor mode when a component image is newer, or missing) → a texture
    // handle holding one reference, or 0 (every failure reported, the shader stays valid).
    TexHandle GetPackedMaterialMap(const char* path);
    const t_material_info& GetMaterialInfo() const { return m_material_info; }
    // Clears every field (name, flags, passes, material info and the rest) without releasing
    // what they held: a pooled shader's start.
    void ClearFields();

    // ---- what renderers and game code read ----
    // Loads the textures of the pass's stages → true (missing textures are reported).
    bool StageBoundTextures(t_shader_pass& pass);
    // The texture of a named map or cube map (else 0) and the stage's colour-operation code →
    // true; false for an animated map or a missing pass or stage.
    bool GetStageTexture(int pass, int stage, TexHandle* texture, uint8_t* color_op) const;
    // Whether the pass blends, with its device factors (-1 when it does not) → true; false for a
    // missing pass.
    bool GetPassBlend(int pass, int* blending, int* source, int* destination) const;
    // The device operations of the stage's "TOP_USER" colour and alpha codes (-1 for a code outside
    // its table) → true; false for a missing pass or stage.
    bool GetStageOperations(int pass, int stage, int* color_op, int* alpha_op) const;
    // Appends the map name of every stage that has one, pass by pass.
    void CollectTextureNames(std::vector<std::string>& names) const;
    // The planar projection of the named scene node's current world box in x and z (elements 0,
    // 3, 6 and 7; all others 0) → true; all zeros and false, reported, when the current scene has
    // no such node.
    bool CalcProjectionTextureMatrix(const char* node, Matrix44* matrix);

    const t_shader_pass* GetPass(int index) const;
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetSortValue() const { return m_sort_value; }
    int32_t GetHWLight() const { return m_hw_light; }
    CAIMaterial* GetGameMaterial() const { return m_game_material; }
    TexHandle GetMainTexture() const { return m_main_texture; }
    uint8_t GetAlphaRef() const { return m_alpha_ref; }
    uint8_t GetAlphaFunc() const { return m_alpha_func; }
    int32_t GetLoadOption() const { return m_load_option; }
    CRendDevice* GetDevice() const { return m_device; }
    void SetDevice(CRendDevice* device) { m_device = device; }

protected:
    // For the shaders that derive from this one: the sort value their script chose, their flags.
    void SetSortValue(int32_t value) { m_sort_value = value; }
    void AddFlags(uint32_t flags) { m_flags |= flags; }

private:
    // Items of a body up to its "}" (the custom-shader result is cleared, and a shader it held
    // deleted, on entry).
    bool ParseShaderBody(CIStream* stream, std::unique_ptr<CShader>& custom, const ShaderSymbolSources& sources);
    bool ParseCustomShader(CIStream* stream, std::unique_ptr<CShader>& custom, const ShaderSymbolSources& sources);
    bool ParsePass(CIStream* stream, const ShaderSymbolSources& sources);
    bool ParsePassStage(CIStream* stream, t_shader_pass& pass, const ShaderSymbolSources& sources);
    bool ParseStageHeader(CIStream* stream, t_shader_stage& stage);
    bool MTexStageParseFields(CIStream* stream, t_shader_stage& stage, const ShaderSymbolSources& sources);
    bool ParseStageMap(CIStream* stream, t_shader_stage& stage, int keyword);
    bool ParseAnimMap(CIStream* stream, t_shader_stage& stage, int keyword);
    bool ParseTCGen(CIStream* stream, t_shader_stage& stage);
    bool ParsePassStateFields(CIStream* stream, t_shader_pass& pass, const ShaderSymbolSources& sources);
    bool ParseWave(CIStream* stream, t_shader_wave* wave);
    bool ParseTCMod(CIStream* stream, t_shader_tcmod* mod);
    bool ParseCondExpr(CIStream* stream, const ShaderSymbolSources& sources, int32_t* value);
    bool SkipInput(CIStream* stream);
    // "IF" "(" condition ")" "{" items "}" ["ELSE" "{" items "}"], after the "IF": read_block reads
    // the items of the block taken, up to and with its "}".
    bool ParseIf(CIStream* stream, const ShaderSymbolSources& sources, const char* where,
                 const std::function<bool()>& read_block);
    // "CPRINT" or "LPRINT": a STRING is logged, an IDENTIFIER's value logged; another token is a
    // syntax error when strict, else ignored.
    bool ParsePrint(CIStream* stream, const ShaderSymbolSources& sources, const char* where, bool strict);
    // Reports the syntax error at the stream's line → false.
    bool SyntaxError(CIStream* stream, const char* where);

    // Records one pass between BeginStateBlock and EndStateBlock → the block, or null.
    IDirect3DStateBlock9* StageBuildDevStateBlkMTex(t_shader_pass& pass, CRendDevice* device);
    void RecordStage(const t_shader_stage& stage, int index, CRendDevice* device);
    // One stage's texture transform at time t for its coordinate dimension.
    void SetStageTransform(t_shader_stage& stage, int index, int dimension, CRendDevice* device, float t);
    // Loads one texture by name, the second time in the script's folder → the handle, or 0 reported.
    TexHandle LoadStageTexture(const std::string& name, uint32_t flags, bool retry_in_folder);
    void ReleasePass(t_shader_pass& pass);
    void ReleasePassBlocks(t_shader_pass& pass);
    // Loads the component images of the packed map that exist and builds the map from them into
    // the map file → 1, or 0 (reported).
    int BuildPackedMaterialMap(const char* base_path, const std::string& map_path,
                               const std::string component_paths[4]);
    // Releases the packed map the shader keeps.
    void ReleasePackedMap();
    // The name messages give the shader: its name, else the script path.
    const char* DisplayName() const;

    CRendDevice* m_device = nullptr;
    CAIMaterial* m_game_material = nullptr;
    CSharedStr m_name;
    int32_t m_sort_value = 0;
    int32_t m_hw_light = 0;
    std::vector<std::unique_ptr<t_shader_pass>> m_passes;
    const t_shader_pass* m_current_pass = nullptr;
    TexHandle m_main_texture = 0;
    TexHandle m_packed_map = 0;  // held by the shader
    t_material_info m_material_info;
    uint8_t m_alpha_ref = 0;
    uint8_t m_alpha_func = 0;
    uint32_t m_flags = 0;
    int32_t m_load_option = 0;
    std::string m_script_path;  // the stream's name while Init reads
    int m_nesting = 0;          // "IF" blocks open while reading
    bool m_reported_tcmod = false;
};
