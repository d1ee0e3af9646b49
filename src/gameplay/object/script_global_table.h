// The script globals a game-play class binds on its script: each class keeps
// a table of names, kinds and defaults in binding order, and BindGlobals
// binds the class's variables to it in one loop.
#pragma once

#include "script/object/script_global_var.h"

#include <cstddef>
#include <cstdint>

class CScriptObject;

// One global: its name, its kind (script value type: 0 string, 1 float, 3 int) and its default:
// number for a float or an int (an int default is exact up to 2^24), text for a string (null: "").
struct t_script_global {
    const char* name;
    int32_t kind;
    float number;
    const char* text = nullptr;
};

// Binds vars[i] to table[i] on the object's script, for i below count: kind 0 a string, 1 a float,
// any other an int. Nothing is looked up yet; the table's texts are kept, not copied.
void BindGlobalTable(CScriptGlobalVar* vars, const t_script_global* table, size_t count, CScriptObject* object);

// BindGlobalTable over a class's whole table (one variable a global).
template <size_t N>
void BindGlobals(CScriptGlobalVar (&vars)[N], const t_script_global (&table)[N], CScriptObject* object)
{
    BindGlobalTable(vars, table, N, object);
}
