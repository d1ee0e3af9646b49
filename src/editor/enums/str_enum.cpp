/*
 * Makes an enumerator for one of two accepted factory names, and cuts a dotted source text into
 * the factory name and the filter to hand to it.
 */
#include "editor/enums/str_enum.h"

#include "core/server/engine_core.h"
#include "foundation/common/text_helpers.h"

#include <cstring>

std::unique_ptr<CStrEnumBase> CreateStrEnumerator(CEngineCore* core, const char* factory)
{
    if (!core || !factory)
        return nullptr;
    if (std::strcmp(factory, kStrEnumStringTable) != 0 && std::strcmp(factory, kStrEnumSceneObjects) != 0)
        return nullptr;
    std::unique_ptr<CFactoryObject> made(core->CreateObject(factory));
    auto* enumerator = dynamic_cast<CStrEnumBase*>(made.get());
    if (!enumerator)
        return nullptr;
    // Ownership moves here, after the cast has succeeded; on a failed cast "made" still holds the
    // object and destroys it.
    made.release();
    return std::unique_ptr<CStrEnumBase>(enumerator);
}

int SplitStrEnumSpec(const char* spec, std::string& factory, std::string& filter)
{
    std::vector<std::string> parts;
    factory.clear();
    filter.clear();
    if (!spec || !*spec || !SplitToStringList(spec, parts, '.') || parts.empty())
        return 0;
    factory = parts[0];
    // "a.b.c" gives factory "a" and filter "b.c"; "a" alone leaves the filter cleared.
    if (parts.size() > 1)
        JoinStrings(parts, 1, int(parts.size()) - 1, '.', filter);
    return 1;
}
