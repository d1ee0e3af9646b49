// CGroupObj: a named set of other scene objects ("group"), so that game code
// reaches a set of objects by one name (the soundscape's obstruction volumes
// are the group "soundscape_obstructions"). Members are kept by name through
// object handles: a deleted member drops out of every list, stays counted
// until the group is saved and read again, and is written as an empty name.
// Paths whose first step is "all" reach every live member at once.
//
// Lifecycle: made by the scene's factory "group", read with its member names
// (bound to the scene's objects in OnLoaded; names that find nothing are
// dropped) or filled with AddMember. A group is never copied. Main thread
// only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "scene/object/helper_object.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CGroupObj : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "group";
    static constexpr int32_t kRecordVersion = 1;

    explicit CGroupObj(CScene* scene) : CHelperObject(scene) {}

    // Maps the object's current name to it (an entry of that name is replaced) → 1; 0 for null.
    int AddMember(CSceneObject* object);
    // A list from the scene's pool with the live members in name order; the caller frees it.
    CObjList* ListMembers();
    // Appends the live members in name order → 1.
    int CollectMembers(std::vector<CSceneObject*>* members);
    // Whether a member's name has the checksum (NameCrc); a stale member counts as 0.
    bool HasMemberChecksum(uint32_t checksum);
    // The entries, stale ones included.
    int32_t GetMemberCount() const { return int32_t(m_members.size()); }

    int GetHelperType() override { return 3; }
    // "{", the version, the object record, the member count and names, "}" → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    // What Init reads; a stale member's name is written empty → 1; 0 when the stream refuses.
    int WriteRecord(COStream* stream) override;
    // Binds the names read to the scene's objects, then the scene object's step.
    int OnLoaded() override;
    // "all\<rest>": the rest written on (called on) every live member → true; other paths as the
    // scene object routes them.
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    using CSceneObject::ReadCVar;
    using CSceneObject::WriteCVar;
    // A group is never copied: null and 0.
    CSceneObject* Clone(CScene*, int = 0) override { return nullptr; }
    int CopyFrom(CSceneObject*) override { return 0; }

private:
    // Runs the call on every live member when the path starts with "all" → whether it did.
    template <typename TCall>
    bool ForAll(const CNTuple& path, TCall call);

    std::map<std::string, CObjRef> m_members;  // byte-wise name order
    std::vector<uint32_t> m_checksums;         // sorted; rebuilt when invalid
    bool m_checksums_valid = false;
    std::vector<std::string> m_pending;        // names read, bound in OnLoaded
};
