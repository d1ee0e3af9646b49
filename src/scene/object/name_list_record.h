// The record of helpers that name other objects (group objects, object
// hierarchies): "{", a version, the object record, a count and that many
// names, "}". Names are bound to objects only after the whole scene is read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CIStream;
class COStream;

// Reads the record: the object record through read_object; the names (STRINGs, and IDENTIFIERs
// when allowed) appended to *names → 1; 0 at the first token of a wrong kind or when the object
// record fails.
int ReadNameListRecord(CIStream* stream, const std::function<int()>& read_object, bool identifiers,
                       std::vector<std::string>* names);
// Writes the record with the version, the object record through write_object and the names → 1;
// 0 when the stream refuses.
int WriteNameListRecord(COStream* stream, int32_t version, const std::function<int()>& write_object,
                        const std::vector<std::string>& names);
