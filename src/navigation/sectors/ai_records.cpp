/*
 * Reads the leading words of an object's data-extension record, with the one-word read built on
 * the general one so that both follow the same missing-record rules.
 */
#include "navigation/sectors/ai_records.h"

#include "scene/object/scene_object.h"

#include <algorithm>
#include <cstring>

int32_t ReadRecordWords(CSceneObject* object, const char* extension, const char* value, int32_t* words, int32_t max)
{
    if (!object || !object->FindValue(extension, value))
        return 0;
    int32_t size = 0;
    // The record exists: this finds it without making one and tells its size.
    const uint8_t* record = object->GetNodeData(extension, value, &size);
    if (!record)
        return 0;
    // Integer division drops a partial last word: a 10-byte record gives 2 words even when max is
    // 3.
    const int32_t count = std::min(max, size / int32_t(sizeof(int32_t)));
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(&words[i], record + size_t(i) * sizeof(int32_t), sizeof(int32_t));
    return count;
}

int32_t ReadRecordType(CSceneObject* object, const char* extension, const char* value, int32_t fallback)
{
    int32_t type = fallback;
    return ReadRecordWords(object, extension, value, &type, 1) ? type : fallback;
}
