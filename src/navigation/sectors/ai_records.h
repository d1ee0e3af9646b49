// The data-extension records the AI sector build reads, taken word by word at
// their layout's offsets and never past the record's end:
//   "CNavigGraph"."params":   type (2: a sector outline graph), an unused word, debug colour 0xRRGGBB
//   "CNavigNode"."params":    type (0 path, 1 corner, 2 attack, 4 door, 6 hole marker)
//   "CGeometryNode"."AI":     cover kind (1 or 2: the node is cover)
#pragma once

#include <cstdint>

class CSceneObject;

// Copies up to max leading 32-bit words of the object's record → the number of whole words the
// record holds (at most max); 0 when the object has no such record.
int32_t ReadRecordWords(CSceneObject* object, const char* extension, const char* value, int32_t* words, int32_t max);
// The first word of the record, or the fallback without a record.
int32_t ReadRecordType(CSceneObject* object, const char* extension, const char* value, int32_t fallback);
