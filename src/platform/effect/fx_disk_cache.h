// Compiled shaders kept on disk between runs: one file per compiled shader in
// a folder the program names (off while none is named), named by a hash of
// the compile key. An entry holds the compile key together with the
// compilers' versions: one written by another glslang, SPIRV-Cross or
// translation of ours, or for another key of the same hash, is stale; one
// that does not read back whole with its checksum is damaged. Either is
// ignored with one log line, and the shader compiled again replaces it.
// Entries are written to a temporary file and renamed into place. A second,
// read-only folder of entries shipped with the game's data is read where the
// program's folder has no sound entry; a stale or damaged shipped entry is
// logged and compiled again like one of the program's folder, the result
// going into the program's folder. Main thread only, like the effect compiler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/effect/fx_compiler.h"

// The host folder of the entries; empty turns the cache off. The folder must exist.
void FxSetDiskCacheFolder(const std::string& folder);
const std::string& FxDiskCacheFolder();

// The read-only folder of shipped entries; empty (the default) reads none.
void FxSetShippedCacheFolder(const std::string& folder);

// The entry of the compile key → true with the stage filled in: the folder's, else the shipped
// folder's (which then replaces a stale or damaged one of the folder); false when neither holds a
// sound entry of the key (a stale or damaged one is logged).
bool FxLoadCachedStage(const std::string& key, t_fx_compiled_stage* stage);
// Writes the entry of the compile key (nothing while the cache is off) → true once it is in place.
bool FxStoreCachedStage(const std::string& key, const t_fx_compiled_stage& stage);
// The file of the key's entry (the folder joined with a name made from the key).
std::string FxCachedStagePath(const std::string& key);

// Preprocessed effect texts (fx_preprocess.h) are kept the same way in a folder of their own
// (off while none is named): the text and every include it read, as it was opened and with a
// hash of the bytes it gave.
struct t_fx_cached_include {
    uint32_t type = 0;   // the D3DXINCLUDE_TYPE it was opened as
    uint32_t depth = 0;  // 1 for an include of the main text, 2 for one of that include, ...
    std::string name;
    uint64_t hash = 0;  // FxHash of its bytes
};

struct t_fx_cached_text {
    std::string text;
    std::vector<t_fx_cached_include> includes;  // in the order they were opened
};

// Shipped texts are read from a read-only folder of their own, as shipped compiled shaders are.
void FxSetTextCacheFolder(const std::string& folder);
void FxSetShippedTextCacheFolder(const std::string& folder);
// `from`, when given, is set to the file the entry was read from.
bool FxLoadCachedText(const std::string& key, t_fx_cached_text* entry, std::string* from = nullptr);
bool FxStoreCachedText(const std::string& key, const t_fx_cached_text& entry);
std::string FxCachedTextPath(const std::string& key);
