// CSklWeightMgr: the skeleton weight maps of DATA\SKELETONS\*.skl_def, named
// sets of bone weights (0..1) that graph stream nodes blend by. Read once
// when the animation engine is made; kept until shutdown.
//
// A .skl_def file holds records: skeleton { <map name> <bone> <weight> ... }.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CMultiFileSystem;

class CSklWeightMgr : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    struct t_entry {
        CSharedStr bone;
        float weight = 0.0f;
    };
    struct t_weight_map {
        CSharedStr name;
        int32_t nonzero = 0;            // entries whose weight is above 0
        std::vector<t_entry> entries;   // by bone name, byte order
        // The bone's weight → 1; 0 when the bone is not listed.
        int GetWeight(const char* bone, float* weight) const;
    };

    explicit CSklWeightMgr(CMultiFileSystem* files) : m_files(files) {}

    // Loads every folder\*.skl_def (not recursive: a set flag is refused), then logs "%d skeleton
    // definition files processed, %d errors" → 1; 0 when the files cannot be listed.
    int LoadDir(const char* folder, int recursive);
    // Reads one file → 1; 0 after the logged error (the maps read before it stay).
    int LoadFile(const char* path);
    // The map of the name (letter case ignored), or null.
    const t_weight_map* FindWeightMap(const char* name) const;
    int32_t GetCount() const { return int32_t(m_maps.size()); }

private:
    struct t_less_no_case {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    CMultiFileSystem* m_files;
    std::map<std::string, std::unique_ptr<t_weight_map>, t_less_no_case> m_maps;
};
