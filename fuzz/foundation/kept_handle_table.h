// A handle family's table kept for the whole fuzz process. A family makes its
// table (capacity slots, up to some megabytes) when its first object
// registers and frees it with its last, so a target whose every input makes
// and drops the family's only objects would make the table afresh for each
// input. One slot held by no object keeps it: the inputs still register,
// resolve and release through the same table, with one slot fewer.
#pragma once

#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

inline void KeepHandleTable(CObjRefFamily& family, uint32_t capacity)
{
    // Kept to the process's end, never freed.
    static auto* kept = new std::vector<std::unique_ptr<CObjReferenceable>>;
    kept->push_back(std::make_unique<CObjReferenceable>(family, capacity, nullptr));
}
