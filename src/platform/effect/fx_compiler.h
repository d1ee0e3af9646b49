// Compiling the shaders of an effect: glslang turns the HLSL of one shader
// into SPIR-V, SPIRV-Cross reads back which parameters it reads and where
// they lie, Direct3D 9 registers are given to them (fx_registers.cpp), and
// the SPIR-V is translated to the layer's GLSL (fx_glsl.h).
// Compiled shaders are kept for the process by a key of everything a compile
// reads (the edited text with its register placements, the cast macros, the
// file names, the stage, the profile, the entry point and its arguments),
// and between runs on disk by the same key where the program names a folder
// (fx_disk_cache.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/effect/fx_hlsl_text.h"
#include "platform/effect/fx_source.h"

// A constant register range a shader reads; `name` is the parameter's name
// in the compiled text (t_fx_param_decl::hlsl_name).
struct t_fx_constant_slot {
    std::string name;
    UINT reg = 0, count = 0;
};

struct t_fx_sampler_slot {
    std::string name;
    UINT reg = 0;
};

struct t_fx_compiled_stage {
    EFxStage stage = EFxStage::VERTEX;
    std::string profile, entry;
    std::vector<uint32_t> spirv;
    std::string glsl;  // in the Direct3D layer's convention (fx_conventions.h)
    std::vector<t_fx_constant_slot> constants;
    std::vector<t_fx_sampler_slot> samplers;
    UINT registers = 0;  // constant registers up to the highest one read
};

// Register banks of the Direct3D layer's shaders.
constexpr UINT kFxVertexConstants = 256;
constexpr UINT kFxPixelConstants = 224;
constexpr UINT kFxVertexSamplers = 4;
constexpr UINT kFxPixelSamplers = 16;

// FNV-1a over the bytes, continuing from `hash`.
uint64_t FxHash(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ull);

// What the compiles of every shader of one stage (vertex or pixel) of a source start from: the
// first placements and the hash of the text with them, made by the first of them.
struct t_fx_stage_keys {
    bool made = false;
    std::vector<t_fx_placement> placements;
    uint64_t text_hash = 0;
};

// Compiles shader `index` of the source, or takes it from the cache. Null
// with the errors ("<file>(<line>): error: ..." lines) on failure. `shared`,
// when given, is the keys of the shader's stage kept for this source alone by
// a caller compiling several of its shaders.
std::shared_ptr<const t_fx_compiled_stage> CompileFxShader(const CFxSource& source, size_t index, std::string* errors,
                                                           t_fx_stage_keys* shared = nullptr);

// Register placement (fx_registers.cpp).
// Direct3D 9 constant registers of a value: one per scalar, vector, matrix
// row (row_major) or column (column_major), array element and struct member.
UINT FxRegisterCount(const t_fx_type& type, UINT elements);

// Registers for the constants and samplers in declaration order: all of them
// as far as they fit (`used` null), or exactly those named in `used` (by
// compiled name). `needed` receives the constant and sampler registers the
// placed ones take.
// Samplers with a register(sN) of their own keep it; with `used` they keep it
// also when not named (where it fits), without counting in `needed`.
std::vector<t_fx_placement> FxPlaceParameters(const CFxSource& source, const std::vector<std::string>* used,
                                              UINT constant_limit, UINT sampler_limit, UINT needed[2]);
// The first `count` registers of a numeric value of the type in storage
// (4 bytes a component, BOOL, int or float), as Direct3D 9 reads them.
void FxPackRegisters(const t_fx_type& type, UINT elements, const uint8_t* bytes, UINT count, float (*registers)[4]);
