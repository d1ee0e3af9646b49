// The effect syntax of a preprocessed text (the subset d3dx_effect.h
// describes): parameters with their types, semantics, annotations and
// default values, sampler_state blocks, techniques, passes and their state
// assignments, and the functions that shaders may name as entry points.
// Everything effect-only is cut from the text by edits, so that the rest is
// plain HLSL for glslang. Works on any bytes: a malformed text gives an
// error with its file and line, never more.
#pragma once

#include <string>

#include "platform/effect/fx_source.h"

// Reads `text` (preprocessed; its #line directives name the files, the
// first of which is `main_name`) into `source`. False with the first error;
// source->files names its file either way.
bool ParseEffect(std::string text, const char* main_name, CFxSource* source, t_fx_error* error);
