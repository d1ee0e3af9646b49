// The "scene_decals" body consumed without its owner: the decal system's merge skip and the
// scene's when no decal service exists.
#include "foundation/io/istream.h"
#include "scene/helper/helper_records.h"
#include "scene/scene_imports.h"

#include <cstdint>

namespace {

// Sizes and counts of a chunk beyond this are no chunk the decal system could have written.
constexpr int32_t kMaxChunkField = 0x10000;

// Reads and drops the raw bytes → 1 when all came.
int DropBytes(CIStream* stream, int64_t count)
{
    uint8_t buffer[256];
    while (count > 0) {
        const int part = int(count < int64_t(sizeof(buffer)) ? count : int64_t(sizeof(buffer)));
        if (!stream->Read(buffer, part))
            return 0;
        count -= part;
    }
    return 1;
}

int SkipChunk(CIStream* stream)
{
    int32_t field[4] = {};
    for (int32_t& value : field)
        if (!NextTokenOf(stream, TK_INTEGER, &value) || value < 0 || value > kMaxChunkField)
            return 0;
    // Two blocks, as they are written: a text block may end without its separating space.
    return DropBytes(stream, int64_t(field[0]) * field[2]) && DropBytes(stream, int64_t(field[1]) * field[3]);
}

int SkipRecord(CIStream* stream)
{
    int32_t groups = 0;
    if (!NextTokenOf(stream, TK_INTEGER) || !NextTokenOf(stream, TK_INTEGER) || !NextTokenOf(stream, TK_INTEGER) ||
        !NextTokenOf(stream, TK_INTEGER, &groups) || groups < 0)
        return 0;
    for (int32_t group = 0; group < groups; ++group) {
        int32_t chunks = 0;
        if (!NextTokenOf(stream, TK_STRING) || !NextTokenOf(stream, TK_INTEGER, &chunks) || chunks < 0)
            return 0;
        for (int32_t chunk = 0; chunk < chunks; ++chunk)
            if (!SkipChunk(stream))
                return 0;
    }
    return 1;
}

}  // namespace

int SkipDecalSection(CIStream* stream)
{
    int32_t records = 0;
    for (int i = 0; i < 4; ++i)
        if (!NextTokenOf(stream, TK_INTEGER))
            return 0;
    if (!NextTokenOf(stream, TK_INTEGER, &records) || records < 0)
        return 0;
    for (int32_t record = 0; record < records; ++record)
        if (!SkipRecord(stream))
            return 0;
    return 1;
}
