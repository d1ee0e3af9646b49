/*
 * Maps technique names to small ids, ids to a hashed key, and keys to effect techniques. Init
 * drives the whole path: it takes names from the enumerator, has ParseTechniqueName split them and
 * match the parts against four tables, mixes the ids with TechniqueKey and stores the entry. A
 * pass that wants a technique builds the same key from ids and calls Find, so both sides depend on
 * the same ids and weights. Add bypasses the parsing for callers that bring their own key.
 */
#include "rbackend/tech/tech_tree.h"

#include "foundation/util/int_hash.h"

#include <strings.h>

#include <cstring>

CRTTI CRTechTree::ms_rtti("CRTechTree", sizeof(CRTechTree), &CBaseObject::ms_rtti);

namespace {

// A name part and its id. Ids start at 1 because 0 means "no such part" in FindPart and in the
// parsed result.
struct t_tech_part {
    const char* name;
    int id;
};

constexpr t_tech_part kLightmapParts[] = {{"LN", 1}, {"LL", 3}, {"LLD", 4}, {"LD", 2}};
constexpr t_tech_part kMapsParts[] = {{"MAP1", 1},      {"MAP1MATPV", 2}, {"MAP1MATPP", 3},
                                      {"MAP2", 4},      {"MAP2MATPV", 5}, {"MAP2MATPP", 6}};
constexpr t_tech_part kDetailParts[] = {{"DN", 1}, {"DT", 2}, {"DA", 3}};
// Lighting: 1 for "SH", 2 per point light, 16 per spot light; a spot part alone is not a name.
constexpr t_tech_part kLightingParts[] = {
    {"SH", 1},      {"P1", 2},      {"P2", 4},      {"P3", 6},      {"P4", 8},      {"SHP1", 3},
    {"SHP2", 5},    {"SHP3", 7},    {"SHP4", 9},    {"SHS1", 17},   {"P1S1", 18},   {"P2S1", 20},
    {"P3S1", 22},   {"P4S1", 24},   {"SHP1S1", 19}, {"SHP2S1", 21}, {"SHP3S1", 23}, {"SHP4S1", 25},
    {"SHS2", 33},   {"P1S2", 34},   {"P2S2", 36},   {"P3S2", 38},   {"P4S2", 40},   {"SHP1S2", 35},
    {"SHP2S2", 37}, {"SHP3S2", 39}, {"SHP4S2", 41}};

// Compares without regard to case and returns 0 for an unknown part.
template <size_t N>
int FindPart(const t_tech_part (&table)[N], const char* part)
{
    for (const t_tech_part& entry : table)
        if (strcasecmp(entry.name, part) == 0)
            return entry.id;
    return 0;
}

// Looks the part up in the four tables in order; the first that holds it sets its output.
void MatchPart(const char* part, int* outputs[4])
{
    const int ids[4] = {FindPart(kLightmapParts, part), FindPart(kMapsParts, part),
                        FindPart(kDetailParts, part), FindPart(kLightingParts, part)};
    for (int table = 0; table < 4; ++table)
        if (ids[table] > 0) {
            *outputs[table] = ids[table];
            return;
        }
}

} // namespace

// Works in two passes: the first only checks the limits, so a rejected name leaves all four
// outputs 0. Unknown parts are ignored: "T_LN_MAP2_DT_SHP2S1" skips "T" and gives 1, 4, 2 and 1 +
// 4 + 16 = 21. An empty name or empty part matches nothing.
int ParseTechniqueName(const char* name, int* lightmap, int* maps, int* detail, int* lighting)
{
    *lightmap = *maps = *detail = *lighting = 0;
    int parts = 0;
    for (const char* p = name; *p;) {
        const char* end = std::strchr(p, '_');
        if (!end)
            end = p + std::strlen(p);
        if (++parts > kTechNameMaxParts || end - p > kTechNamePartChars)
            return 0;
        p = *end ? end + 1 : end;
    }
    // Every part fits: match them in order (a later part of the same table wins).
    int* outputs[4] = {lightmap, maps, detail, lighting};
    // One character more than the longest part, for the terminator; the first pass guarantees that
    // the copy below fits.
    char part[kTechNamePartChars + 1];
    for (const char* p = name;;) {
        const char* end = std::strchr(p, '_');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        std::memcpy(part, p, length);
        part[length] = '\0';
        MatchPart(part, outputs);
        if (!end)
            break;
        p = end + 1;
    }
    return (*lightmap > 0 || *maps > 0 || *detail > 0 || *lighting > 0) ? 1 : 0;
}

// Each id has its own weight, so argument order matters. Ids 1, 4, 2, 21 sum to 563 + 5636 + 1726
// + 127659 = 135584 before hashing.
uint32_t TechniqueKey(int lightmap, int maps, int detail, int lighting)
{
    const uint32_t k = uint32_t(lighting) * 6079u + uint32_t(maps) * 1409u + uint32_t(detail) * 863u +
                       uint32_t(lightmap) * 563u;
    return WangHash32(k);
}

CRTechTree::CRTechTree()
{
    // Set before reserve, which uses the load factor to work out how many buckets 100 entries
    // need.
    m_map.max_load_factor(1.0f);
    m_map.reserve(100);
}

int CRTechTree::Init(CTechniqueEnumerator* enumerator)
{
    const int count = enumerator->GetTechniqueCount();
    for (int i = 0; i < count; ++i) {
        const char* name = enumerator->GetTechniqueName(i);
        int ids[4];
        // Names outside the grammar are skipped silently; only a recognised name without handles
        // is an error.
        if (!name || !ParseTechniqueName(name, &ids[0], &ids[1], &ids[2], &ids[3]))
            continue;
        t_tech_entry entry;
        if (!enumerator->GetTechniqueHandles(name, &entry.effect, &entry.technique)) {
            Error("%s: cannot obtain handles for technique \"%s\"", "CRTechTree::Init", name);
            continue;
        }
        // The narrowing loses nothing, as the largest id in the tables is 41.
        entry.lightmap = uint8_t(ids[0]);
        entry.maps = uint8_t(ids[1]);
        entry.detail = uint8_t(ids[2]);
        entry.lighting = uint8_t(ids[3]);
        m_map.insert_or_assign(TechniqueKey(ids[0], ids[1], ids[2], ids[3]), entry);
    }
    // Counts entries in the map, not names read: two names with equal ids count once.
    Log("%s: %d rendering techniques scanned", "CRTechTree::Init", GetCount());
    return 1;
}

int CRTechTree::Add(uint32_t key, const t_tech_entry& entry)
{
    return m_map.emplace(key, entry).second ? 1 : 0;
}

// The pointer stays valid when later entries are added, because unordered_map does not move its
// elements on a rehash.
const t_tech_entry* CRTechTree::Find(uint32_t key) const
{
    const auto found = m_map.find(key);
    return found == m_map.end() ? nullptr : &found->second;
}
