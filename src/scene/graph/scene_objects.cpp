/*
 * Keeps two views of the same objects: a map from name to object for lookups, and a vector in
 * order of addition that drives iteration, lists and deletion. AddObject fills both and Erase
 * empties both, so an object is held in both or in neither. Names are made unique before they
 * enter the map, and a held object's name has to change through RenameObject, since the map key is
 * a copy of it. Objects still held when the store is destroyed are deleted with it; one taken out
 * by RemoveObject belongs to the caller.
 */
#include "scene/graph/scene_objects.h"

#include "foundation/kernel/assert.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

CRTTI CSceneObjects::ms_rtti("CSceneObjects", sizeof(CSceneObjects), &CBaseObject::ms_rtti);

namespace {

// A nameless object is keyed as "", so a second nameless one counts as a duplicate and is
// numbered.
std::string KeyOf(const CSceneObject* object) { return object->GetName() ? object->GetName() : ""; }

// Splits "box12" into "box" and 12 → true when the name ends in a digit run after at least one
// other character that reads completely as a number (base 0: a leading zero means octal) no
// larger than the suffix limit.
bool SplitNumber(const std::string& name, std::string* base, long* number)
{
    size_t start = name.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1])))
        --start;
    if (start == 0 || start == name.size())
        return false;
    const char* digits = name.c_str() + start;
    char* end = nullptr;
    errno = 0;
    // Base 0 reads "box012" as octal 10, so counting goes on at "box11". In "box09" parsing stops
    // at the 9, *end is not zero and the whole name stays the base. errno catches digit runs too
    // long for a long.
    const long value = std::strtol(digits, &end, 0);
    if (errno || *end || value > CSceneObjects::kMaxSuffix)
        return false;
    *base = name.substr(0, start);
    *number = value;
    return true;
}

}  // namespace

CSceneObjects::~CSceneObjects() { DeleteAllObjects(); }

void CSceneObjects::DeleteAllObjects()
{
    // Every object leaves the subdivision before the first one is deleted, so no deletion runs
    // while a sibling is still mapped.
    for (CSceneObject* object : m_order) {
        object->UnmapFromSubdivision(object);
        object->SetFlags(object->GetFlags() | SO_NO_SUBDIVISION);
    }
    // Takes the front afresh each round because Erase changes m_order, which would invalidate a
    // running iterator. Erase comes before delete since it still reads the object's name and
    // flags.
    while (!m_order.empty()) {
        CSceneObject* object = m_order.front();
        Erase(object);
        delete object;
    }
}

bool CSceneObjects::IsValidObjectName(const char* name)
{
    if (!name)
        return false;
    for (; *name; ++name) {
        const unsigned char c = static_cast<unsigned char>(*name);
        if (!std::isalnum(c) && !std::strchr("_ ./\\", c))
            return false;
    }
    return true;
}

// With "box12" taken the search starts at "box13"; with "box" taken, number starts at -1 and the
// first try is "box0". An all-digit name such as "12" has no base to split off, so it becomes
// "120".
std::string CSceneObjects::MakeUniqueName(const char* name) const
{
    if (!name)
        return {};
    if (!m_names.count(name))
        return name;
    std::string base = name;
    long number = -1;
    if (!SplitNumber(name, &base, &number))
        base = name;
    while (number < kMaxSuffix) {
        std::string candidate = base + std::to_string(++number);
        if (!m_names.count(candidate))
            return candidate;
    }
    return {};
}

CSceneObject* CSceneObjects::ObjectForName(const char* name) const
{
    auto it = name ? m_names.find(name) : m_names.end();
    return it == m_names.end() ? nullptr : it->second;
}

CSceneObject* CSceneObjects::ObjectForNameType(const char* name, int kind) const
{
    CSceneObject* object = ObjectForName(name);
    return object && object->GetSceneObjectType() == kind ? object : nullptr;
}

CSceneObject* CSceneObjects::ObjectForNameTypeRTTI(const char* name, int kind, int sub_kind) const
{
    CSceneObject* object = ObjectForNameType(name, kind);
    return object && object->GetHelperType() == sub_kind ? object : nullptr;
}

int CSceneObjects::AddObject(CSceneObject* object)
{
    // The pointer is looked up in m_order, not by name, so adding the same object twice is refused
    // instead of renaming it.
    if (!object || std::find(m_order.begin(), m_order.end(), object) != m_order.end())
        return 0;
    if (ObjectForName(KeyOf(object).c_str())) {
        const std::string old_name = KeyOf(object);
        const std::string unique = MakeUniqueName(old_name.c_str());
        Error("Duplicated node \"%s\" renamed to \"%s\"", old_name.c_str(), unique.c_str());
        if (unique.empty())
            return 0;  // the numbers ran out: the name cannot be made unique
        object->SetName(unique.c_str());
    }
    // The key is read again here because SetName may just have changed it.
    m_names[KeyOf(object)] = object;
    m_order.push_back(object);
    object->SetFlags(object->GetFlags() | SO_IN_OBJECT_STORE);
    return 1;
}

// The object must be held: the result of the search in m_order is erased unchecked. The map entry
// goes only if it points to this object, so another object's entry under the same name survives.
void CSceneObjects::Erase(CSceneObject* object)
{
    auto named = m_names.find(KeyOf(object));
    if (named != m_names.end() && named->second == object)
        m_names.erase(named);
    m_order.erase(std::find(m_order.begin(), m_order.end(), object));
    object->SetFlags(object->GetFlags() & ~uint32_t(SO_IN_OBJECT_STORE));
}

int CSceneObjects::RemoveObject(CSceneObject* object)
{
    if (!object || std::find(m_order.begin(), m_order.end(), object) == m_order.end())
        return 0;
    Erase(object);
    return 1;
}

int CSceneObjects::RenameObject(CSceneObject* object, const char* name)
{
    // The last test proves the object is held, as its present name must lead back to it. Renaming
    // an object to the name it already has also gives 0, because that name is found as taken.
    if (!object || !name || ObjectForName(name) || ObjectForName(KeyOf(object).c_str()) != object)
        return 0;
    // The old key has to go before SetName, while it can still be computed from the object.
    m_names.erase(KeyOf(object));
    object->SetName(name);
    m_names[KeyOf(object)] = object;
    return 1;
}

int CSceneObjects::CollectObjects(std::vector<CSceneObject*>* objects, int selected_only) const
{
    // Room is reserved only when all objects are taken; the number of selected ones is not known
    // beforehand. Existing entries of the vector are kept.
    if (!selected_only)
        objects->reserve(objects->size() + m_order.size());
    for (CSceneObject* object : m_order) {
        if (!selected_only || (object->GetSysFlags() & SCENE_OBJECT_SELECTED))
            objects->push_back(object);
    }
    return 1;
}

template <typename TTest>
CObjList* CSceneObjects::ListWhere(TTest test) const
{
    CObjList* list = m_scene->GetListPool().AllocList();
    for (CSceneObject* object : m_order) {
        if (test(object))
            list->Add(object);
    }
    return list;
}

CObjList* CSceneObjects::ListObjects() const
{
    return ListWhere([](CSceneObject*) { return true; });
}

CObjList* CSceneObjects::ListSelectedObjects() const
{
    return ListWhere([](CSceneObject* object) { return (object->GetSysFlags() & SCENE_OBJECT_SELECTED) != 0; });
}

CObjList* CSceneObjects::ListOfKind(int kind) const
{
    return ListWhere([kind](CSceneObject* object) { return object->GetSceneObjectType() == kind; });
}

CObjList* CSceneObjects::ListAnimModels() const
{
    return ListWhere([](CSceneObject* object) { return object->IsAnimatedModel() != 0; });
}

void CSceneObjects::FreeList(CObjList* list) const
{
    if (list)
        m_scene->GetListPool().FreeList(list);
}

// The function must not add or remove objects of this store, since that would invalidate the loop
// over m_order.
void CSceneObjects::ForEach(int (*function)(CSceneObject*, void*), void* value, int kind) const
{
    for (CSceneObject* object : m_order) {
        if ((kind == kAnyKind || object->GetSceneObjectType() == kind) && !function(object, value))
            return;
    }
}

// Scans the held objects at each call and reserves nothing: ids 3, 9 and kNoId give 10, and give
// 10 again until an object with that id is added.
uint32_t CSceneObjects::NextObjectId() const
{
    uint32_t largest = 0;
    for (CSceneObject* object : m_order) {
        if (object->GetId() != CSceneObject::kNoId)
            largest = std::max(largest, object->GetId());
    }
    return largest + 1;
}
