// The one binding loop of the game-play classes' script global tables.
#include "gameplay/object/script_global_table.h"

// Binds each variable to the table row of the same index, so both arrays need at least count
// elements; a kind other than 0 or 1 is bound as an int.
void BindGlobalTable(CScriptGlobalVar* vars, const t_script_global* table, size_t count, CScriptObject* object)
{
    for (size_t i = 0; i < count; ++i) {
        const t_script_global& global = table[i];
        if (global.kind == 0)
            vars[i].BindString(global.name, object, global.text ? global.text : "");
        else if (global.kind == 1)
            vars[i].BindFloat(global.name, object, global.number);
        else
            vars[i].BindInt(global.name, object, int32_t(global.number));
    }
}
