// What the engine core offers the subsystems above it. Each header named here
// holds the operations with their one-line contracts.
//
// Lifecycle: the core creates the data-extension server at start-up, loads the
// definitions (kDDEDefinitionPattern), links them, writes the generated header
// (kDDEHeaderName, in the profile folder) in editor mode, and deletes the
// server at shutdown. Imports: core_imports.h.
#pragma once

// Data extensions: typed records that level designers attach to objects.
#include "core/dde/dde_types.h"           // EDDE_TypeCode, DDETypeName, sizes of the 64-bit value slots
#include "core/dde/dde_lexer.h"           // CDDE_Lexer (definition files), CShellLexer (command lines), KeywordToTypeCode
#include "core/dde/dde_typedef.h"         // CDDE_TypeDef: templates and members; GetSize, NumArrayItems, Link, Dump
#include "core/dde/dde_layout.h"          // CDDE_Layout: fields and offsets; InitInstance / CopyInstance / DestroyInstance
#include "core/dde/dde_obj_ext.h"         // CDDE_ObjExt: CreateValue / CloneValue / DestroyValue; CDDE_ExtSet
#include "core/dde/dde_server.h"          // CDDE_Server: LoadDefinitions, Link, AcquireExtSet / ReleaseExtSet, WriteHeader, dumps
#include "core/dde/dde_opener.h"          // OpenDefinitionFile: a definition file as a token stream (until the resource translator)
#include "core/dde/dde_numeric_clauses.h" // ReadInt8Range ... ReadFloatRange: a numeric member's range and default clauses
