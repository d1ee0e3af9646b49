// What the effect parser finds in a preprocessed effect text: types,
// parameters with their annotations and default values, techniques with
// their passes and states, the shaders to compile, the functions that can
// be their entry points, and the edits that leave plain HLSL for glslang.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/effect/d3dx_effect_types.h"
#include "platform/effect/fx_lexer.h"
#include "platform/effect/fx_states.h"

struct t_fx_member;

// A value type: scalar, vector, matrix, struct or object.
struct t_fx_type {
    D3DXPARAMETER_CLASS cls = D3DXPC_SCALAR;
    D3DXPARAMETER_TYPE type = D3DXPT_VOID;
    UINT rows = 0, columns = 0;  // 1 x 1 for scalars, 1 x n for vectors; 0 for objects
    std::string struct_name;
    std::vector<t_fx_member> members;
    bool comparison = false;  // a SamplerComparisonState (type D3DXPT_SAMPLER2D)
};

struct t_fx_member {
    std::string name, semantic;
    t_fx_type type;
    UINT elements = 0;
};

// A constant of a default value or an annotation; lists are flattened.
struct t_fx_literal {
    bool is_string = false;
    double number = 0.0;
    std::string text;
};

struct t_fx_annotation {
    std::string name;
    t_fx_type type;
    UINT elements = 0;
    std::vector<t_fx_literal> value;
};

// One assignment of a pass or a sampler_state block.
struct t_fx_state {
    const t_fx_state_info* info = nullptr;
    UINT index = 0;
    DWORD value = 0;  // a constant
    int param = -1;   // or the top-level parameter that holds the value
    int shader = -1;  // for shader states: the shader to compile, -1 for NULL
    t_fx_location where;
};

struct t_fx_param_decl {
    std::string name, semantic;
    t_fx_type type;
    UINT elements = 0;
    bool shared = false;
    std::vector<t_fx_annotation> annotations;
    std::vector<t_fx_literal> initial;  // empty: zero
    std::vector<t_fx_state> sampler_states;
    int sampler_texture = -1;  // the texture parameter a sampler_state names
    int sampler_register = -1;  // a sampler's register(sN); -1: the layer places it
    // Constants and samplers reach the compiler under this name; the
    // register binding goes at this byte of the text.
    std::string hlsl_name;
    uint32_t placement_offset = 0;
    t_fx_location where;
};

struct t_fx_pass_decl {
    std::string name;
    std::vector<t_fx_annotation> annotations;
    std::vector<t_fx_state> states;
    int vertex_shader = -1, pixel_shader = -1;  // into the shaders; -1 for none
    t_fx_location where;
};

struct t_fx_technique_decl {
    std::string name;
    std::vector<t_fx_annotation> annotations;
    std::vector<t_fx_pass_decl> passes;
};

enum class EFxStage : uint8_t { VERTEX, PIXEL };

// compile <profile> <entry>(<args>).
struct t_fx_shader_decl {
    EFxStage stage = EFxStage::VERTEX;
    std::string profile, entry;
    std::vector<std::string> args;  // constant expressions as written
    t_fx_location where;
};

enum class EFxDirection : uint8_t { IN, OUT, INOUT };

struct t_fx_function_param {
    std::string text;  // the declaration as written
    std::string name;
    bool uniform = false;
    EFxDirection direction = EFxDirection::IN;
    std::string type_text;  // the type as written
    std::string semantic;   // empty without one
    UINT elements = 0;      // of an array parameter
};

struct t_fx_function {
    std::string name;
    std::string return_type;      // as written
    std::string return_semantic;  // empty without one
    std::vector<t_fx_function_param> params;
};

// A piece of the text to replace: [begin, end) becomes `text`, with the
// removed line breaks kept so that lines keep their numbers.
struct t_fx_edit {
    uint32_t begin = 0, end = 0;
    std::string text;
};

class CFxSource {
public:
    std::string text;                // the preprocessed effect
    std::vector<std::string> files;  // names of the #line directives; 0 is the main text
    std::vector<t_fx_param_decl> params;
    std::vector<t_fx_technique_decl> techniques;
    std::vector<t_fx_shader_decl> shaders;
    std::vector<t_fx_function> functions;
    std::vector<t_fx_type> structs;  // struct definitions, by struct_name
    std::vector<t_fx_edit> edits;    // in text order, not overlapping
    std::string cast_macros;       // #define lines read int/bool parameters kept as float

    const t_fx_function* FindEntry(const std::string& name, size_t uniform_args) const;
    const t_fx_type* FindStruct(const std::string& name) const;
};

// Bytes of a value of the type, as D3DX stores it (objects take a pointer).
uint64_t FxValueBytes(const t_fx_type& type, UINT elements);
inline UINT FxTypeBytes(const t_fx_type& type, UINT elements)
{
    return UINT(FxValueBytes(type, elements));
}
// Handles a value of the type makes: itself, its elements and members.
uint64_t FxHandleCount(const t_fx_type& type, UINT elements);
// Structs nested in structs: 0 for other types.
UINT FxStructDepth(const t_fx_type& type);
// A text that is equal for equal types (shared parameters must agree).
std::string FxTypeSignature(const t_fx_type& type, UINT elements);
bool FxIsNumeric(const t_fx_type& type);
// A scalar, vector or matrix type word such as float, int3 or half4x4
// (matrices column_major); false for other words.
bool FxNumericWord(std::string_view word, t_fx_type* type);
// "", "4" or "4x3": the dimensions of a numeric type as its word writes them.
std::string FxDimsText(const t_fx_type& type);
bool FxIsTexture(D3DXPARAMETER_TYPE type);
bool FxIsSampler(D3DXPARAMETER_TYPE type);
