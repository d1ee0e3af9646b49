// SPIR-V of a compiled effect shader to GLSL 3.30 in the Direct3D layer's
// shader convention (d3d9_shader.h), through SPIRV-Cross, by the mapping of
// fx_conventions.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/effect/fx_source.h"

// The GLSL of the stage's SPIR-V; false with the reason on failure.
bool FxTranslateToGlsl(const std::vector<uint32_t>& spirv, EFxStage stage, std::string* glsl, std::string* error);
