// The "scene_lmaps" body consumed without its owner: the light maps' merge skip and the scene's
// when no light-map service exists.
#include "foundation/io/istream.h"
#include "scene/helper/helper_records.h"
#include "scene/scene_imports.h"

int SkipLightMapSection(CIStream* stream)
{
    int32_t version = 0, pages = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &version) || !NextTokenOf(stream, TK_INTEGER, &pages) || pages < 0 ||
        !NextTokenOf(stream, TK_INTEGER) || !NextTokenOf(stream, TK_INTEGER) || !NextTokenOf(stream, TK_STRING))
        return 0;
    for (int32_t page = 0; page < pages; ++page)
        if (!NextTokenOf(stream, TK_STRING))
            return 0;
    if (!NextTokenOf(stream, TK_STRING))
        return 0;
    if (version < 2)
        return 1;
    int32_t lights = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &lights) || lights < 0)
        return 0;
    for (int32_t light = 0; light < lights; ++light)
        if (!NextTokenOf(stream, TK_STRING) || !NextTokenOf(stream, TK_INTEGER))
            return 0;
    return 1;
}
