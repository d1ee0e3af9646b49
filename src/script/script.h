// What the scripting subsystem offers: the script language's lexer and parser,
// compiled programs with their shared blocks, global blocks and link tables,
// the node trees that run by walking them, and the custom value types.
//
// Division of integers by zero and blocks nested too deeply (256 of them, or
// less stack left than one block may need) are run-time errors of the script
// (file and line), not faults of the program; the parser bounds the nesting
// inside one block, so no script the parser accepts overflows the stack.
// Float-to-int conversions saturate (NaN gives 0).
//
// Strings in value items: a borrowed string (tag 4) points only at text that
// outlives the item (a literal of the running program, or a text native code
// hands in and keeps alive for its call); every other text an item holds is
// an owned copy (tag 8): read from a variable, a member or a configuration
// path, returned by an exported function, the result of a command string or of
// EvalExpression. The one exception is a store that copies at once: in
// global.<name> = <call or global.<name>> the text is read borrowed and copied
// straight into the variable, since nothing runs in between. String variables
// keep their length and spare room: an assignment that fits reuses the buffer,
// appends are amortised O(1). An owned string's text is `value.s`; `extra`
// holds the same buffer, which the item frees when cleared. Native code that
// wants a script's string result takes the result item (PExecScriptFunc2,
// ExecuteCmdString); a CScriptValue carries only borrowed texts, so a bound
// handle's owned string result comes back as none.
//
// Lifecycle: the core makes one CScriptServer (block registry, custom types,
// the "vector" type) before compiling anything and deletes it after the last
// compiler. Imports: script_imports.h (IScriptCore: source files, the server,
// the core's error output, configuration paths, "verbose"/"editor_mode", file
// times, the core's script object, the root folder, the variable tables of
// GetCVar/SetCVar; IScriptScene for "script_ext"), filled in by the core, the
// scene or by tests.
#pragma once

// Compiling.
#include "script/compile/simscript_compiler.h"  // CSimscriptCompiler: CompileFile → program + global block, or nothing; FindBlock; Execute
#include "script/parse/simscript_syntact.h"     // CSimscriptSyntact: CompileFile into a program; CompileBlock of a command text
#include "script/lex/simscript_lex.h"           // CSimscriptLex: GetToken / UngetToken / SkipOptional over one source
#include "script/lex/simscript_defines.h"       // CSimscriptDefines: macro table, Define / Find

// Compiled programs.
#include "script/compile/script_program.h"      // CScriptProgram (blocks by name, Link, FindLink), CScriptBlock (Execute), CScriptLinkTable
#include "script/compile/global_block.h"        // CGlobalBlock: AddVariable, FindVariable, BuildIndex, Clone
#include "script/compile/script_variable.h"     // CScriptVariable: type code, name, index, owned value word; a string's
                                                //   length and spare room (SetString keeps the buffer when the text fits,
                                                //   AppendString amortised O(1))

// Trees.
#include "script/tree/run_ctx.h"                // t_script_run_ctx (= CScriptBlock::t_run_ctx), ScriptTypeError, the nesting
                                                //   limits (CScriptNestedRun, ScriptStackLeft)
#include "script/tree/script_expr.h"            // CScriptExpr and the operator nodes: Evaluate → value item or 0
#include "script/tree/script_names.h"           // CExprName, CExprPath, CExprCall, CScriptArg, EvaluateNExpr, SetValueToNExpr
#include "script/tree/script_items.h"           // value items to and from variable records; owned texts (ScriptOwnText)
#include "script/tree/script_stmt.h"            // CScriptStmt and the statement nodes: Link, Execute

// Custom value types and the server's registries.
#include "script/types/script_cust_type.h"      // CScriptCustType: Clone and the operator hooks
#include "script/types/ctype_vector.h"          // CCustTypeVector: "vector" with members x, y, z
#include "script/server/block_registry.h"       // CScriptBlockRegistry: Register / Find / Release of shared blocks
#include "script/server/script_server.h"        // CScriptServer: LoadScript / ReleaseScript / AddRefScript (shared by count,
                                                //   paths ignore case), ReloadChanged, RunEntryPoint, custom types
#include "script/server/script_ext.h"           // CScriptExt ("script_ext"): path call CreateSceneObject in the current scene
#include "script/server/script_cmd_interface.h" // CScriptCmdInterface: Execute of command lines on the core's script object

// Data-file conditions and value texts.
#include "script/expr/expr_eval.h"              // EvalExpression: precedence, $input[N], dotted paths → value item
#include "script/expr/value_texts.h"            // ParseScriptValues, ParseValueItems, FormatScriptValues

// Values across the native border.
#include "script/object/script_value.h"         // CScriptValue: kind codes, owned custom values; CNTuple::ToScriptValues,
                                                //   FromScriptValues
#include "script/object/script_object.h"        // CScriptObject: exports (GetCVar/SetCVar on every object), script calls (by name,
                                                //   t_sfunc handles, command strings, RunScriptFile), override sets,
                                                //   GetGlobalValue (a global's record by name, read only, or null)
#include "script/object/script_call.h"          // ArgToScriptValue, CallExportFromScript: native calls from scripts
#include "script/object/script_global_var.h"    // CScriptGlobalVar: a script global bound to a native tunable with a default
