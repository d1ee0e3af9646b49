// CRTechTree: the renderer's table from integer technique keys to effect
// techniques, so that the frame passes choose techniques without comparing
// names at draw time. Technique names of the main effect that follow the
// naming grammar (underscore-separated parts: a light-map part "LN", "LL",
// "LD", "LLD"; a maps part "MAP1"... "MAP2MATPP"; a detail part "DN", "DT",
// "DA"; a lighting part "SH", "P1"... "SHP4S2") reduce to four small ids,
// which TechniqueKey mixes into the key. The renderer creates the tree empty,
// fills it once at start-up (Init over its main effect, then Add for the
// fixed keys of its technique-slot tables) and reads it every frame; entries
// are never removed. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <unordered_map>

class CDX9_HLSL_Shader;

// Longest technique-name part and most parts the grammar reads.
constexpr int kTechNameMaxParts = 32;
constexpr int kTechNamePartChars = 63;

// The value stored under a key.
struct t_tech_entry {
    uint8_t lightmap = 0;  // 0 for entries added under a fixed key
    uint8_t maps = 0;
    uint8_t detail = 0;
    uint8_t lighting = 0;
    uint32_t reserved = 0;
    int32_t technique = 0;  // the technique's index in its effect
    CDX9_HLSL_Shader* effect = nullptr;
};

// The four ids of a name (all 0 at the start) → 1 when any is positive; 0 for a name with more
// than 32 parts or a part longer than 63 characters.
int ParseTechniqueName(const char* name, int* lightmap, int* maps, int* detail, int* lighting);
// The key of four ids: their weighted sum, then Wang's hash.
uint32_t TechniqueKey(int lightmap, int maps, int detail, int lighting);

// What Init reads the main effect's techniques through (the renderer implements it over effect 0).
class CTechniqueEnumerator {
public:
    virtual ~CTechniqueEnumerator() = default;
    virtual int GetTechniqueCount() = 0;
    virtual const char* GetTechniqueName(int index) = 0;
    // The effect and technique index of the named technique → 1; 0 when there is none.
    virtual int GetTechniqueHandles(const char* name, CDX9_HLSL_Shader** effect, int* technique) = 0;
};

class CRTechTree : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CRTechTree();
    // Stores every technique whose name the grammar recognises under its key (a later technique
    // with the same ids replaces the earlier one), reports "%s: cannot obtain handles for
    // technique "%s"" for one the enumerator cannot find, logs the count → 1.
    virtual int Init(CTechniqueEnumerator* enumerator);
    virtual int GetCount() { return int(m_map.size()); }
    // Inserts the entry → 1; a key already present keeps its entry → 0.
    virtual int Add(uint32_t key, const t_tech_entry& entry);
    // The entry under the key, or null.
    const t_tech_entry* Find(uint32_t key) const;

private:
    std::unordered_map<uint32_t, t_tech_entry> m_map;
};
