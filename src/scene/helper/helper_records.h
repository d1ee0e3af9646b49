// What the records of the scene's helpers share: the next token taken by
// kind, the braced head ("{", version, the scene-object record) that zones
// and visibility helpers wrap their own fields in, and the whole record of
// objects that have no fields of their own (zones, light-environment samples).
#pragma once

#include <cstdint>

class CIStream;
class COStream;
class CSceneObject;

// The next token has the kind → true, with an INTEGER's value into *value when given.
bool NextTokenOf(CIStream* stream, int kind, int32_t* value = nullptr);
// "{", INTEGER version (into *version), the scene-object record → 1; 0 at a token of the wrong
// kind or a refused record.
int ReadHelperRecordHead(CSceneObject* object, CIStream* stream, int32_t* version);
// "{", the version, the scene-object record → 1, or 0.
int WriteHelperRecordHead(CSceneObject* object, COStream* stream, int32_t version);
// The whole record of an object without fields of its own, its lexer pushed: the head with any
// version, then "}" → 1; 0 at a token of the wrong kind or a refused record.
int ReadBracedRecord(CSceneObject* object, CIStream* stream);
// The head with the version, then "}" → 1, or 0.
int WriteBracedRecord(CSceneObject* object, COStream* stream, int32_t version);
