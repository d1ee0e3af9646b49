// Effect parameters at run time: the value of a top-level parameter (shared
// ones in a pool), and the handle records of parameters, struct members,
// array elements and annotations that point into it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/effect/d3dx_effect.h"
#include "platform/effect/fx_source.h"

// The value of one top-level parameter or annotation, as D3DX keeps it.
struct t_fx_storage {
    std::vector<uint8_t> bytes;                    // numbers: 4 bytes per component (BOOL, int or float)
    std::vector<std::string> strings;              // one per element
    std::vector<IDirect3DBaseTexture9*> textures;  // one per element, each holding a reference
    uint64_t version = 0;                          // grows with every change of the value

    t_fx_storage() = default;
    t_fx_storage(const t_fx_storage&) = delete;
    t_fx_storage& operator=(const t_fx_storage&) = delete;
    ~t_fx_storage();
};

// One handle: a parameter, a struct member, an array element or an annotation.
struct t_fx_node {
    std::string name, semantic;
    t_fx_type type;
    UINT elements = 0;
    DWORD flags = 0;
    UINT bytes = 0;
    std::vector<t_fx_node*> children;  // members of a struct, elements of an array
    std::vector<t_fx_node*> annotations;
    t_fx_storage* storage = nullptr;
    size_t offset = 0;                       // into storage->bytes for numbers; the first slot of strings and textures
    int param = -1;                          // the top-level parameter it is part of; -1 for annotations
    std::vector<t_fx_state> sampler_states;  // a top-level sampler's sampler_state
};

// A fresh value for the type with the given constants (empty: zeros).
std::shared_ptr<t_fx_storage> MakeFxStorage(const t_fx_type& type, UINT elements,
                                            const std::vector<t_fx_literal>& initial);

// Moves one component between BOOL, int and float as D3DX converts it.
void FxConvert(void* out, D3DXPARAMETER_TYPE out_type, const void* in, D3DXPARAMETER_TYPE in_type);
