// How the effect layer drives glslang: one process-wide start, the HLSL
// settings every shader gets (DX9-compatible samplers and semantics, HLSL
// packing, semantics kept as SPIR-V decorations), and glslang's messages in
// the layer's "<file>(<line>): error: <text>" form.
#pragma once

#include <glslang/Public/ShaderLang.h>

#include <string>

// Starts glslang once for the process.
void FxInitGlslang();

// The source language, client and SPIR-V target of a shader of the stage.
void FxSetUpShader(glslang::TShader* shader, EShLanguage stage);

EShMessages FxGlslangMessages();

// The errors of a glslang log, one per line; warnings and totals dropped.
std::string FxGlslangErrors(const char* log);
