// CRefTargetList: the live reference targets of one scene object as a
// CRefTargetIterator holds them: the targets in an object list of the scene's
// pool, each with its two texts, copied when the iterator was made (dead
// targets were pruned from the object on the way). The object is its
// provider: the list and its pool list go back when the iterator does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CObjList;
class CSceneObject;

class CRefTargetList {
public:
    explicit CRefTargetList(CObjList* objects) : m_objects(objects) {}
    CRefTargetList(const CRefTargetList&) = delete;
    CRefTargetList& operator=(const CRefTargetList&) = delete;

    // The first target with its texts into *first and *second when asked (null for an empty list),
    // then the following ones (null at the end). The texts live as long as the list.
    CSceneObject* First(const char** first = nullptr, const char** second = nullptr);
    CSceneObject* Next(const char** first = nullptr, const char** second = nullptr);
    int32_t GetCount() const { return int32_t(m_texts.size()); }

private:
    friend class CSceneObject;

    // The entry at the cursor (its texts too), or null past the end.
    CSceneObject* At(CSceneObject* object, const char** first, const char** second);

    CObjList* m_objects;  // from the scene's pool while the list is handed out
    std::vector<std::pair<std::string, std::string>> m_texts;
    size_t m_cursor = 0;
};
