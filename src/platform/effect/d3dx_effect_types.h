// The plain types and constants of the effect interface (d3dx_effect.h):
// handles, parameter classes and types, the description records, macros and
// flags. Apart so that the effect parser's records (fx_source.h) need not
// read the whole device layer.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

using D3DXHANDLE = const char*;
using FxHandle = D3DXHANDLE;

struct D3DXVECTOR4 {
    float x, y, z, w;
};
using D3DXMATRIX = D3DMATRIX;

enum D3DXPARAMETER_CLASS : uint32_t {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE : uint32_t {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_TEXTURE1D = 6,
    D3DXPT_TEXTURE2D = 7,
    D3DXPT_TEXTURE3D = 8,
    D3DXPT_TEXTURECUBE = 9,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
    D3DXPT_PIXELSHADER = 15,
    D3DXPT_VERTEXSHADER = 16,
};

// D3DXPARAMETER_DESC::Flags.
constexpr DWORD D3DX_PARAMETER_SHARED = 1;
constexpr DWORD D3DX_PARAMETER_ANNOTATION = 4;

struct D3DXPARAMETER_DESC {
    const char* Name;
    const char* Semantic;  // null without one
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows, Columns;
    UINT Elements;  // 0 for a parameter that is not an array
    UINT Annotations;
    UINT StructMembers;
    DWORD Flags;
    UINT Bytes;  // the value's size as GetValue and SetValue move it
};

struct D3DXTECHNIQUE_DESC {
    const char* Name;
    UINT Passes;
    UINT Annotations;
};

// The shader functions are the compiled SPIR-V words (null for no shader).
struct D3DXPASS_DESC {
    const char* Name;
    UINT Annotations;
    const DWORD* pVertexShaderFunction;
    const DWORD* pPixelShaderFunction;
};

struct D3DXEFFECT_DESC {
    const char* Creator;
    UINT Parameters;
    UINT Techniques;
    UINT Functions;
};

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};

// Effect creation flags (accepted; the layer never clones).
constexpr DWORD D3DXFX_NOT_CLONEABLE = 0x800;
constexpr DWORD D3DXFX_LARGEADDRESSAWARE = 0x20000;
// Begin flags.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 0x1;
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 0x2;
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 0x4;

enum D3DXINCLUDE_TYPE : uint32_t { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };
