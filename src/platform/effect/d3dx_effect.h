// The D3DX effect calls of the render device and the render backend, over
// our own effect layer: effect files are parsed here, their shaders compiled
// by glslang's HLSL front end to SPIR-V, read back with SPIRV-Cross and
// translated to GLSL for the Direct3D layer, where the passes draw.
//
// How the layer is laid out (src/platform/effect/):
//   d3dx_effect.h       this header: the D3DX types, objects and entry points
//   d3dx_effect_types.h its plain types and constants (no device headers)
//   fx_preprocess.h     #include, #define and #if through glslang's preprocessor
//   fx_lexer.h          tokens of the preprocessed text, with file and line
//   fx_parser.h         the effect syntax: parameters, annotations, techniques
//                       (the parser's class in fx_parser_impl.h, in two halves)
//   fx_states.h         the state vocabulary: names, values, what they set
//   fx_source.h         what the parser finds, and the HLSL left for glslang
//   fx_hlsl_text.h      the HLSL of one shader, with its constants placed and
//                       its entry wrapped
//   fx_compiler.h       glslang, SPIRV-Cross and the compile cache
//   fx_glslang.h        glslang's settings for every shader, its messages, and
//                       the compile to SPIR-V (fx_hlsl_to_spirv.cpp)
//   fx_registers.cpp    where Direct3D 9's constant registers meet the
//                       compiler's constant block (one place for it)
//   fx_conventions.h    where effect HLSL meets the layer's GLSL: semantics,
//                       names, registers (one place for it)
//   fx_glsl.h           SPIR-V to GLSL 3.30 through SPIRV-Cross
//   fx_params.h         parameter handles and their values (shared ones in a pool)
//   fx_values.cpp       the typed setters and getters, as D3DX converts
//   fx_effect_body.h    an effect's parameters, techniques and passes
//   fx_passes.h         Begin, BeginPass, CommitChanges and End on the device
//
// The effect-file subset this layer reads (anything else fails creation with
// "<file>(<line>): error: <reason>"; the main text is named "memory"):
// - Preprocessing as HLSL has it: #include "name" and <name> through the
//   ID3DXInclude with the name as written (nested at most 16 deep; a file
//   that includes itself, directly or not, is an error), #define with
//   arguments, #if/#ifdef/#elif/#else/#endif, #error, #pragma pack_matrix;
//   the D3DXMACRO list is defined first.
// - Parameters: global variables that are neither static nor const, of the
//   types bool, int, uint, half, float, double (scalars, vectors up to 4,
//   matrices up to 4x4, vector<> and matrix<>), structs of those, string,
//   texture, texture1D/2D/3D/CUBE, sampler, sampler1D/2D/3D/CUBE; one array
//   dimension (a number); the modifiers uniform, extern, shared, volatile,
//   row_major, column_major; a semantic; annotations <type name = value; ...>
//   with scalar, vector and string values; a default value of constants
//   (numbers, true/false, strings, { } lists and constructors such as
//   float4(1, 0, 0, 1)). A sampler's default value is a sampler_state block.
//   packoffset(), and register() on parameters other than samplers, are
//   refused: the layer places the constants itself. A sampler may name its
//   register, register(sN), and then reads unit N (the others are placed
//   around it); that is how a sampler reads a texture the caller binds on
//   a device stage. Type keywords of textures and samplers, and the words
//   technique, pass, compile, sampler_state and NULL, are read without
//   regard to case.
// - A comparison sampler: "SamplerComparisonState Name [: register(sN)]
//   [= sampler_state {...}]" (a sampler2D parameter to the calls), read
//   with Map.SampleCmp(Name, uv, reference) or SampleCmpLevelZero, where
//   Map is a Texture2D parameter: it only names the texture's type, the
//   texture read is the one on the sampler's unit (its sampler_state's
//   Texture, or the device's). The result is 1 where reference <= the
//   depth stored, 0 elsewhere, filtered as the sampler states say, on a
//   D16, D24X8 or D24S8 depth texture; one comparison sampler reads one
//   texture. A texture parameter that a shader uses as an object (Map.)
//   reaches the compiler as a Texture2D (Texture1D, Texture3D, TextureCube).
// - int and bool parameters reach the compiler as float (the shader's uses
//   read them through a cast macro of the parameter's name), so a function
//   may not use the name of a scalar or vector int/bool parameter for a
//   variable of its own; arrays of them are read as float arrays. Struct
//   parameters should hold float members only.
// - Entry points take their inputs and outputs as parameters, out
//   parameters, structs of them or the return value, with Direct3D 9's
//   semantics: a vertex shader's POSITION output is the clip-space
//   position, PSIZE the point size; a pixel shader reads VPOS (the pixel's
//   integer position, rows from the top) and VFACE (+1 on front faces,
//   clockwise on screen, -1 on back faces) and writes COLORn and DEPTH.
//   Between the stages varyings match by semantic, whatever their order;
//   a float varying of fewer than 4 components reads 0 after them and 1 in
//   w. Samplers of vertex shaders are compiled but not fed by the layer.
// - Static and const globals, structs, functions and their prototypes pass
//   to the compiler unchanged; cbuffer, tbuffer, typedef, technique10/11,
//   shader-typed variables and asm blocks are refused.
// - technique [name] [<annotations>] { pass [name] [<annotations>] { state
//   assignments } ... }. A state is Name or Name[index] = value; the names
//   are Direct3D's render, texture-stage and sampler states without their
//   prefixes (fx_states.cpp lists them), VertexShader, PixelShader,
//   Texture[n], Sampler[n], and in a sampler_state block the sampler states
//   and Texture. Values are constants (value names without regard to case,
//   as in "SrcBlend = InvSrcAlpha" or "ColorWriteEnable = Red | Green",
//   numbers, TRUE/FALSE), or a parameter written as name, (name) or <name>.
//   Shaders are "compile <profile> Entry(constant arguments)" or NULL; the
//   arguments fill the entry's uniform parameters in order. Profiles:
//   vs_1_1, vs_2_0, vs_2_a, vs_3_0, ps_1_1 ... ps_1_4, ps_2_0, ps_2_a,
//   ps_2_b, ps_3_0.
//
// Semantics of the objects:
// - Handles (FxHandle = D3DXHANDLE) are pointer-wide and stable for the
//   effect's life; they are never names: a text passed where a handle is
//   wanted is refused (D3DERR_INVALIDCALL, or null from the lookups).
// - Values are stored as D3DX stores them: 4 bytes per component (BOOL,
//   int or float), matrices row by row as given, whatever their declared
//   packing (which decides only their registers). SetValue and GetValue
//   need at least the parameter's byte size and refuse a shorter value
//   unwritten; the array setters write min(count, size) values.
// - Shared parameters of one name and type have one value in a pool; a type
//   clash fails creation.
// - Every pass's shaders are compiled and translated to GLSL at creation,
//   through a compile cache of the process; the constants a shader reads
//   get Direct3D 9 registers (c0..c255 for vertex, c0..c223 for pixel
//   shaders), samplers s0..s15. The device's shaders are made from the GLSL
//   when a pass first uses them; OnLostDevice lets go of them.
// - Begin/BeginPass/CommitChanges/EndPass/End must come in that order
//   (else D3DERR_INVALIDCALL), and behave as D3DX's (fx_passes.h): Begin
//   saves what the technique's passes assign and End restores it, shader
//   state (shaders, the registers they read) unless
//   D3DXFX_DONOTSAVESHADERSTATE, sampler state (sampler states and the
//   textures of sampler units) unless D3DXFX_DONOTSAVESAMPLERSTATE, nothing
//   with D3DXFX_DONOTSAVESTATE; BeginPass sets the pass's states, shaders,
//   the sampler_state values and textures of the samplers its pixel shader
//   reads and every constant its shaders read; CommitChanges uploads what
//   changed since and sets nothing else. A sampler without a Texture
//   assignment reads what the device has on its unit. A pixel shader of a
//   profile below ps_3_0 gets the device's table fog after it.
// Lifetime: reference counted; an effect holds its device and its pool.
// Main thread only, as the device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3dx_buffer.h"
#include "platform/effect/d3dx_effect_types.h"

// The caller's source of included files. Open hands out the whole file
// (the caller owns the data until Close); parent is the data of the file
// that includes it (null for the main text).
class ID3DXInclude {
public:
    virtual HRESULT Open(D3DXINCLUDE_TYPE type, const char* name, const void* parent, const void** data,
                         UINT* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;

protected:
    ~ID3DXInclude() = default;
};

struct t_fx_storage;

// Shared parameters of the effects created in it, by name.
class ID3DXEffectPool final : public CD3DUnknown {
public:
    ID3DXEffectPool();

    // The value of the shared parameter `name` of type `signature`: the one
    // in the pool, or `fresh` (then entered). Null on a type clash.
    std::shared_ptr<t_fx_storage> Share(const std::string& name, const std::string& signature,
                                        std::shared_ptr<t_fx_storage> fresh);
    // An effect lets go of its share; the last one removes the entry.
    void Unshare(const std::string& name);

private:
    ~ID3DXEffectPool() override;
    struct t_shared;
    std::vector<t_shared> m_shared;
};

HRESULT D3DXCreateEffectPool(ID3DXEffectPool** pool);

class CFxEffectBody;
class CFxPassRunner;
struct t_fx_node;
struct t_fx_technique;

class ID3DXEffect final : public CD3DUnknown {
public:
    // Description and lookups. Parents are null for the top level; lookups
    // answer null when nothing matches. Names match exactly, semantics
    // without regard to case.
    HRESULT GetDesc(D3DXEFFECT_DESC* desc);
    HRESULT GetParameterDesc(FxHandle parameter, D3DXPARAMETER_DESC* desc);
    HRESULT GetTechniqueDesc(FxHandle technique, D3DXTECHNIQUE_DESC* desc);
    HRESULT GetPassDesc(FxHandle pass, D3DXPASS_DESC* desc);
    // Parameter `index` of the top level, member of a struct or element of an array.
    FxHandle GetParameter(FxHandle parent, UINT index);
    FxHandle GetParameterByName(FxHandle parent, const char* name);
    FxHandle GetParameterBySemantic(FxHandle parent, const char* semantic);
    FxHandle GetParameterElement(FxHandle parameter, UINT index);
    FxHandle GetTechnique(UINT index);
    FxHandle GetTechniqueByName(const char* name);
    FxHandle GetPass(FxHandle technique, UINT index);
    FxHandle GetPassByName(FxHandle technique, const char* name);
    // Annotations of a parameter, technique or pass.
    FxHandle GetAnnotation(FxHandle object, UINT index);
    FxHandle GetAnnotationByName(FxHandle object, const char* name);

    // Values (of parameters and annotations), converted as D3DX converts.
    HRESULT SetValue(FxHandle parameter, const void* data, UINT bytes);
    HRESULT GetValue(FxHandle parameter, void* data, UINT bytes);
    HRESULT SetBool(FxHandle parameter, BOOL value);
    HRESULT GetBool(FxHandle parameter, BOOL* value);
    HRESULT SetBoolArray(FxHandle parameter, const BOOL* values, UINT count);
    HRESULT GetBoolArray(FxHandle parameter, BOOL* values, UINT count);
    // SetInt/GetInt on a float vector of 3 or 4 columns moves a D3DCOLOR.
    HRESULT SetInt(FxHandle parameter, int value);
    HRESULT GetInt(FxHandle parameter, int* value);
    HRESULT SetIntArray(FxHandle parameter, const int* values, UINT count);
    HRESULT GetIntArray(FxHandle parameter, int* values, UINT count);
    HRESULT SetFloat(FxHandle parameter, float value);
    HRESULT GetFloat(FxHandle parameter, float* value);
    HRESULT SetFloatArray(FxHandle parameter, const float* values, UINT count);
    HRESULT GetFloatArray(FxHandle parameter, float* values, UINT count);
    HRESULT SetVector(FxHandle parameter, const D3DXVECTOR4* vector);
    HRESULT GetVector(FxHandle parameter, D3DXVECTOR4* vector);
    HRESULT SetVectorArray(FxHandle parameter, const D3DXVECTOR4* vectors, UINT count);
    HRESULT GetVectorArray(FxHandle parameter, D3DXVECTOR4* vectors, UINT count);
    HRESULT SetMatrix(FxHandle parameter, const D3DXMATRIX* matrix);
    HRESULT GetMatrix(FxHandle parameter, D3DXMATRIX* matrix);
    HRESULT SetMatrixArray(FxHandle parameter, const D3DXMATRIX* matrices, UINT count);
    HRESULT GetMatrixArray(FxHandle parameter, D3DXMATRIX* matrices, UINT count);
    HRESULT SetMatrixTranspose(FxHandle parameter, const D3DXMATRIX* matrix);
    HRESULT GetMatrixTranspose(FxHandle parameter, D3DXMATRIX* matrix);
    HRESULT SetString(FxHandle parameter, const char* text);
    // The text stays the effect's, valid until the value changes.
    HRESULT GetString(FxHandle parameter, const char** text);
    // The effect holds a reference on the texture; GetTexture adds one.
    HRESULT SetTexture(FxHandle parameter, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(FxHandle parameter, IDirect3DBaseTexture9** texture);

    // Techniques. The first technique is current after creation.
    HRESULT SetTechnique(FxHandle technique);
    FxHandle GetCurrentTechnique();
    HRESULT ValidateTechnique(FxHandle technique);
    // The technique after `technique` (null: the first); *next null at the end.
    HRESULT FindNextValidTechnique(FxHandle technique, FxHandle* next);
    // Whether a shader or a state of the technique's passes reads the parameter.
    BOOL IsParameterUsed(FxHandle parameter, FxHandle technique);

    // Applying the current technique, in the order Begin, (BeginPass,
    // CommitChanges*, EndPass)*, End; SetTechnique waits for End. BeginPass
    // answers E_FAIL (logged) when the device cannot compile a shader's GLSL.
    // OnLostDevice lets go of the device shaders; OnResetDevice has nothing
    // to do (they are made again on first use).
    HRESULT Begin(UINT* passes, DWORD flags);
    HRESULT BeginPass(UINT pass);
    HRESULT CommitChanges();
    HRESULT EndPass();
    HRESULT End();

    HRESULT GetDevice(IDirect3DDevice9** device);
    HRESULT GetPool(ID3DXEffectPool** pool);
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();

    // Use D3DXCreateEffect.
    ID3DXEffect(IDirect3DDevice9* device, ID3DXEffectPool* pool, std::unique_ptr<CFxEffectBody> body);
    // The parameters, techniques and compiled passes, for the draw path.
    const CFxEffectBody& Body() const { return *m_body; }

private:
    ~ID3DXEffect() override;
    t_fx_node* Node(FxHandle handle) const;
    t_fx_technique* Technique(FxHandle handle) const;
    // Among the top level (null parent) or a struct's members, the first match.
    template <class Match>
    FxHandle FindChild(FxHandle parent, Match match) const;

    IDirect3DDevice9* m_device;
    ID3DXEffectPool* m_pool;  // null without a pool
    std::unique_ptr<CFxEffectBody> m_body;
    std::unique_ptr<CFxPassRunner> m_runner;
    t_fx_technique* m_technique = nullptr;
    bool m_begun = false;
    int m_pass = -1;  // the pass begun, -1 for none
};

// Creates an effect from the text `data` (`size` bytes) on the device:
// preprocesses it with the macros (a list ending with a null name, or null)
// and the include source (may be null when nothing is included), reads the
// effect syntax, compiles every pass's shaders and creates the parameters,
// the shared ones in the pool (may be null). On failure E_FAIL (or
// D3DERR_INVALIDCALL for missing arguments) and, when `errors` is given,
// the messages as a text buffer; without `errors` they go to the debugger
// output. Warnings are not reported.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);

// Forgets every compiled shader of the process (the next creation compiles
// afresh); for measurements and tests.
void FxClearCompileCache();
