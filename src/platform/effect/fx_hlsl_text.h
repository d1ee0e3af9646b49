// The HLSL that glslang compiles for one shader of an effect: the effect's
// text with its effect-only parts cut out, register bindings inserted for the
// parameters the shader reads, and a wrapper entry that passes the compile
// statement's constants and flattens the inputs and outputs with the
// semantics glslang understands (fx_conventions.h).
#pragma once

#include <string>
#include <vector>

#include "platform/effect/fx_source.h"

// A register binding: parameter `param` at c<reg> (constants) or s<reg>.
struct t_fx_placement {
    size_t param;
    char bank;  // 'c' or 's'
    UINT reg;
};

// The text with the edits applied and the placements inserted.
std::string FxHlslText(const CFxSource& source, const std::vector<t_fx_placement>& placements);

// The wrapper to append for the shader and the entry point to compile
// (the wrapper's). False with the error when the source has no such entry
// for these arguments.
bool FxEntryWrapper(const CFxSource& source, const t_fx_shader_decl& shader, std::string* wrapper, std::string* entry,
                    t_fx_error* error);
