/*
 * Looks a key up in the core's string table, with a fixed fallback so callers never receive null.
 */
#include "game/util/localized_string.h"

#include "core/server/engine_core.h"
#include "foundation/values/string_table.h"

const char16_t* GetLocalizedString(CEngineCore* core, const char* key)
{
    CStringTable* table = core ? core->GetStringTable() : nullptr;
    const char16_t* text = table ? table->Lookup(key, 0) : nullptr;
    return text ? text : u"undefined lstr";
}
