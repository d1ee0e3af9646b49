// The run context of one script block: what every evaluation of a compiled
// tree reads its object, program, parameters and result slot from.
#pragma once

#include "foundation/ntuple/ntuple.h"

#include <cstdint>

class CScriptObject;
class CScriptProgram;
class CScriptBlock;

struct t_script_run_ctx {
    CScriptObject* object = nullptr;    // the object the block runs for, or null
    CScriptProgram* program = nullptr;  // the program whose link table and messages apply
    CScriptBlock* block = nullptr;      // the block being run; null outside a block call
    CNTuple::t_item* params = nullptr;  // parameter values
    int32_t param_count = 0;
    CNTuple::t_item* result = nullptr;  // where return stores the block's result
};

// Most blocks that may run inside one another (goto chains, and block calls): deeper
// runs fail with a report instead of exhausting the stack.
constexpr int kMaxScriptRunDepth = 256;
// Blocks running inside one another right now (main thread only).
extern int g_script_run_depth;
// 1 after reporting "blocks nested too deeply" (the line of the statement or called block)
// when another block may not start now, else 0.
int ScriptRunTooDeep(const t_script_run_ctx& ctx, int32_t line);

// Equality of two texts ignoring the letter case of A-Z (as strcasecmp in the C locale); names
// are compared this way on every evaluation, so it stays inline.
inline bool ScriptEqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x != y) {
            if (unsigned(x - 'A') < 26u)
                x = static_cast<unsigned char>(x + 32);
            if (unsigned(y - 'A') < 26u)
                y = static_cast<unsigned char>(y + 32);
            if (x != y)
                return false;
        }
        if (!x)
            return true;
    }
}

// Reports "Run-time error: Source file ... invalid variable type on line %d" through the
// context's program and answers 0.
int ScriptTypeError(const t_script_run_ctx& ctx, int32_t line);
// Reports "Run-time error: Source file ... integer division by zero on line %d" and answers 0.
int ScriptDivisionByZero(const t_script_run_ctx& ctx, int32_t line);
