// Compiled shaders kept on disk between runs: one file per compiled shader in
// a folder the program names (off while none is named), named by a hash of
// the compile key. An entry holds the compile key together with the
// compilers' versions: one written by another glslang, SPIRV-Cross or
// translation of ours, or for another key of the same hash, is stale; one
// that does not read back whole with its checksum is damaged. Either is
// ignored with one log line, and the shader compiled again replaces it. Entries are written to a temporary file and renamed into
// place. Main thread only, like the effect compiler.
#pragma once

#include <string>

#include "platform/effect/fx_compiler.h"

// The host folder of the entries; empty turns the cache off. The folder must exist.
void FxSetDiskCacheFolder(const std::string& folder);
const std::string& FxDiskCacheFolder();

// The entry of the compile key → true with the stage filled in; false when the cache is off or
// holds no sound entry of the key (a stale or damaged one is logged).
bool FxLoadCachedStage(const std::string& key, t_fx_compiled_stage* stage);
// Writes the entry of the compile key (nothing while the cache is off) → true once it is in place.
bool FxStoreCachedStage(const std::string& key, const t_fx_compiled_stage& stage);
// The file of the key's entry (the folder joined with a name made from the key).
std::string FxCachedStagePath(const std::string& key);
