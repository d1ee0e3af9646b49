// CAILocation: one AI location of the sector subdivision, a place AI code can
// go to or must know about: a path or corner node, a threat (an attack node
// seen from one sector), one side of a door, or a cover object. It stands for
// a scene object it keeps only by handle, so a location outlives the object:
// once the object is gone GetSceneObject answers null and GetPosition 0, and
// the location tree never counts it as a hit. The sector record that files
// the location owns it; its links point at locations of the same build.
// Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAISector;
class CAISectorSubdiv;
class CSceneObject;

class CAILocation {
public:
    enum EKind : int32_t { KIND_PATH_NODE = 0, KIND_CORNER = 1, KIND_THREAT = 2, KIND_DOOR = 3, KIND_COVER = 4 };
    // Bit of m_flags the location tree's build writes as its partition scratch; nobody else reads it.
    static constexpr uint8_t kPartitionFlag = 0x10;

    // A location of the kind in the sector (-1: none) for the object (null: none).
    CAILocation(CAISectorSubdiv* subdiv, int32_t kind, int16_t sector, CSceneObject* object);

    // The object the location stands for, or null once it is gone.
    CSceneObject* GetSceneObject() const;
    // Writes the translation of the object's world transform → 1; 0 (nothing written) once the
    // object is gone.
    int GetPosition(Vec3* position) const;
    // The sector on the other side (doors) or the threatened sector (threats), or null.
    CAISector* GetOtherSector() const;
    // Appends a location this one's object references → 1.
    int AddLink(CAILocation* location);
    // The linked locations (empty until the first link).
    const std::vector<CAILocation*>& GetLinks() const;

    CAISectorSubdiv* m_subdiv;
    int16_t m_sector;
    int16_t m_other_sector = -1;
    uint8_t m_flags = 0;
    int32_t m_kind;
    uint8_t* m_ai_record = nullptr;  // cover only: the geometry node's "AI" record (the node's, not ours)
    CObjRef m_refs[4];               // free for the location's users
    CObjRef m_object;

private:
    std::unique_ptr<std::vector<CAILocation*>> m_links;  // the vector only; the locations are their records'
};
