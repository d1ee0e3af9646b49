/*
 * Keeps a set of scene objects as handles in a map keyed by name, so that members deleted since
 * are skipped when the set is walked. Reading a record only queues names: Init fills m_pending,
 * and OnLoaded turns them into members through AddMember once the scene's objects can be looked
 * up. Property writes and calls try ForAll first and reach the base class only when the path does
 * not start with "all".
 */
#include "scene/object/group_obj.h"

#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/strings/crc32.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/name_list_record.h"

#include <algorithm>
#include <cstring>

CRTTI CGroupObj::ms_rtti("CGroupObj", sizeof(CGroupObj), &CHelperObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_group_obj_registered = AddSceneLink(RegisterSceneClassFactory<CGroupObj>);

// The live object of a member handle, or null.
CSceneObject* Live(const CObjRef& ref) { return static_cast<CSceneObject*>(static_cast<CBaseObject*>(ref.Get())); }

}  // namespace

int CGroupObj::AddMember(CSceneObject* object)
{
    if (!object)
        return 0;
    // The key is the name at this moment and does not follow a later rename. Unnamed objects share
    // the key "", so of two such objects the second replaces the first.
    m_members[object->GetName() ? object->GetName() : ""] = CObjRef(*object->GetSceneObjectRef());
    m_checksums_valid = false;
    return 1;
}

CObjList* CGroupObj::ListMembers()
{
    CObjList* list = GetScene()->AllocObjList();
    for (const auto& [name, ref] : m_members) {
        if (CSceneObject* member = Live(ref))
            list->Add(member);
    }
    return list;
}

int CGroupObj::CollectMembers(std::vector<CSceneObject*>* members)
{
    if (m_members.empty())
        return 1;
    members->reserve(members->size() + m_members.size());
    for (const auto& [name, ref] : m_members) {
        if (CSceneObject* member = Live(ref))
            members->push_back(member);
    }
    return 1;
}

bool CGroupObj::HasMemberChecksum(uint32_t checksum)
{
    if (!m_checksums_valid) {
        m_checksums.clear();
        for (const auto& [name, ref] : m_members) {
            CSceneObject* member = Live(ref);
            m_checksums.push_back(member ? NameCrc(member->GetName() ? member->GetName() : "") : 0);
        }
        // The binary search below needs sorted values. The cache is rebuilt only after AddMember
        // or Init has cleared the flag.
        std::sort(m_checksums.begin(), m_checksums.end());
        m_checksums_valid = true;
    }
    return std::binary_search(m_checksums.begin(), m_checksums.end(), checksum);
}

int CGroupObj::Init(CIStream* stream)
{
    m_members.clear();
    m_checksums_valid = false;
    std::vector<std::string> names;
    // The names go to a local list first, so a record that fails halfway queues none of them.
    if (!ReadNameListRecord(stream, [&] { return CHelperObject::Init(stream); }, false, &names))
        return 0;
    for (std::string& name : names) {
        // Empty names stand for members that were dead at the time of writing: a record with "a",
        // "" and "b" queues two names.
        if (!name.empty())
            m_pending.push_back(std::move(name));
    }
    return 1;
}

int CGroupObj::WriteRecord(COStream* stream)
{
    std::vector<std::string> names;
    for (const auto& [name, ref] : m_members) {
        CSceneObject* member = Live(ref);
        // The member's current name is written, not its key in the map, so a renamed member is
        // found again after loading.
        names.emplace_back(member && member->GetName() ? member->GetName() : "");
    }
    return WriteNameListRecord(stream, kRecordVersion, [&] { return CHelperObject::WriteRecord(stream); }, names);
}

int CGroupObj::OnLoaded()
{
    CSceneObjects* store = GetScene()->GetObjects();
    for (const std::string& name : m_pending) {
        if (CSceneObject* object = store ? store->ObjectForName(name.c_str()) : GetScene()->FindObject(name.c_str()))
            AddMember(object);
    }
    m_pending.clear();
    return CHelperObject::OnLoaded();
}

template <typename TCall>
bool CGroupObj::ForAll(const CNTuple& path, TCall call)
{
    const char* first = nullptr;
    if (path.GetSize() < 1 || !path.GetString(0, &first) || !first || std::strcmp(first, "all") != 0)
        return false;
    const CNTuple rest = RestOfPath(path);
    std::vector<CSceneObject*> members;
    CollectMembers(&members);
    // The loop runs over a copy of the member list, so members that a call adds to the group are
    // not visited. An empty group still answers true.
    for (CSceneObject* member : members)
        call(member, rest);
    return true;
}

bool CGroupObj::WriteCVar(const CNTuple& path, CNTuple& value)
{
    if (ForAll(path, [&](CSceneObject* member, const CNTuple& rest) { member->WriteCVar(rest, value); }))
        return true;
    return CHelperObject::WriteCVar(path, value);
}

bool CGroupObj::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    if (ForAll(path, [&](CSceneObject* member, const CNTuple& rest) { member->CVarCall(rest, args, result); }))
        return true;
    return CHelperObject::CVarCall(path, args, result);
}
