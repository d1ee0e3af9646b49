// The tokens of a key track record, shared by every track kind: the head
// (an INTEGER version, written as 1 and not checked on reading, and the key
// count), key times and numbers, flags and texts. Numbers are read from
// INTEGER, REAL and REALD tokens and must fit a float: a time or value that
// is not finite in single precision is refused like a token of the wrong
// kind, because the text form could not write it back.
#pragma once

#include <cstdint>

class CIStream;
class COStream;
class CSharedStr;

// Keys a reader makes room for before it reads them; the rest grow as they come, so that a huge
// count in a file costs nothing before its keys are there.
constexpr int32_t kTrackReserveBound = 64;

// The version and a key count that is not negative → true with the count.
bool ReadTrackHead(CIStream* stream, int32_t* count);
// The version 1 and the count → true when the stream took both.
bool WriteTrackHead(COStream* stream, int32_t count);
// An INTEGER → true with its value.
bool ReadTrackInt(CIStream* stream, int32_t* value);
// An INTEGER, REAL or REALD whose value a float holds finitely → true with the float.
bool ReadTrackFloat(CIStream* stream, float* value);
// A STRING or IDENTIFIER → true with its text.
bool ReadTrackText(CIStream* stream, CSharedStr* text);
