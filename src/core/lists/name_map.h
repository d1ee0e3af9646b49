// Maps keyed by names without regard to letter case, hashed as the engine's
// name maps hash them: djb2 over the characters with a-z upper-cased (5381,
// then hash * 33 + character). The entity definitions and the materials keep
// their owned records in such a map, made for 193 buckets with a maximum load
// factor of 1.0 (MakeNameMap). Entities keep their outputs and command lists
// in ordered maps of such names (CNoCaseOrderedMap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <strings.h>
#include <unordered_map>

struct t_name_nocase_hash {
    size_t operator()(const std::string& name) const
    {
        uint32_t hash = 5381;
        for (unsigned char c : name)
            hash = hash * 33 + uint32_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return hash;
    }
};

struct t_name_nocase_equal {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) == 0; }
};

struct t_name_nocase_less {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

template <typename TValue>
using CNoCaseOrderedMap = std::map<std::string, TValue, t_name_nocase_less>;

template <typename TValue>
using CNoCaseNameMap = std::unordered_map<std::string, TValue, t_name_nocase_hash, t_name_nocase_equal>;

// An empty map with the engine's initial size and load factor.
template <typename TValue>
CNoCaseNameMap<TValue> MakeNameMap()
{
    CNoCaseNameMap<TValue> map;
    map.max_load_factor(1.0f);
    map.rehash(193);
    return map;
}
