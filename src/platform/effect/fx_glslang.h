// How the effect layer drives glslang: one process-wide start, the HLSL
// settings every shader gets (DX9-compatible samplers and semantics, HLSL
// packing, semantics kept as SPIR-V decorations), and glslang's messages in
// the layer's "<file>(<line>): error: <text>" form.
#pragma once

#include <glslang/Public/ShaderLang.h>

#include <cstdint>
#include <string>
#include <vector>

// Starts glslang once for the process.
void FxInitGlslang();

// The source language, client and SPIR-V target of a shader of the stage.
void FxSetUpShader(glslang::TShader* shader, EShLanguage stage);

EShMessages FxGlslangMessages();

// The errors of a glslang log, one per line; warnings and totals dropped.
std::string FxGlslangErrors(const char* log);

// Compiles HLSL `text` (its first file named `name` in messages, `preamble` before it) at `entry`
// for `stage` with the settings above, and links it alone into SPIR-V (unoptimised). False with
// the errors in the layer's form. Kept in its own file: glslang's SPIR-V back end headers are
// the heaviest the layer reads.
bool FxCompileHlslToSpirv(const std::string& text, const char* name, const char* preamble, const char* entry,
                          EShLanguage stage, std::vector<uint32_t>* spirv, std::string* errors);
