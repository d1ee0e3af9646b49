// What the engine core offers the subsystems above it. Each header named here
// holds the operations with their one-line contracts.
//
// Lifecycle: the game stub constructs the one CEngineCore, which sets
// g_EngineCore, resets the engine statistics and registers the core.ini
// variables and the core script variables; start-up then reads core.ini
// (ReadCoreIni), has the components register their factories and creates
// them. The core creates the data-extension server at start-up, loads the
// definitions (kDDEDefinitionPattern), links them, writes the generated header
// (kDDEHeaderName, in the profile folder) in editor mode, and deletes the
// server at shutdown. Destroying the core deletes the factories left
// registered and clears g_EngineCore. Imports: core_imports.h.
#pragma once

// The core object.
#include "core/server/engine_core.h"      // CEngineCore, g_EngineCore: components (null until start-up), scene, server
                                          //   and game stacks; ReadCoreIni / WriteCoreIni, GetVarAddrs (live core.ini
                                          //   values), core script variables; ReadCVarValue / WriteCVarValue /
                                          //   CoreCVarCall / GetCVarAddr walk dotted paths (GetSubObject steps);
                                          //   RegisterFactory (taken name → 0), CreateObject (unknown → null),
                                          //   ListFactories (byte order); PostEvent, event and masked listeners

// Configuration.
#include "core/attribute/attribute.h"     // CAttribute, EAttributeType (aINT ... aBOOL): typed values with range or provider
#include "core/attribute/attr_set.h"      // CAttributeSet: backslash paths; Add* (other type → false), typed getters,
                                          //   GetValueAddress (stable live value), Read (updates, skips wrong-type
                                          //   records with an Error) / Write in text and binarized form, Dump
#include "core/cvar/cvar.h"               // CCVar: shared parsed dotted path; GetInt/GetFloat/GetBool (default when
                                          //   unreadable), SetInt/SetFloat through g_EngineCore

// Core events and statistics.
#include "core/events/core_event.h"       // CCoreEvent, ECoreEventId: the shared identifier table; Is(id)
#include "core/events/event_registry.h"   // CEventListenerRegistry: delivery safe against listeners coming and going
#include "core/events/masked_list.h"      // CMaskedListener (mask, node, OnMaskedNotify), CMaskedNotifyList
#include "core/stats/engine_stats.h"      // g_GameFrameCounter and the other counters; ResetEngineStats

// Data extensions: typed records that level designers attach to objects.
#include "core/dde/dde_types.h"           // EDDE_TypeCode, DDETypeName, sizes of the 64-bit value slots
#include "core/dde/dde_lexer.h"           // CDDE_Lexer (definition files), CShellLexer (command lines), KeywordToTypeCode
#include "core/dde/dde_typedef.h"         // CDDE_TypeDef: templates and members; GetSize, NumArrayItems, Link, Dump
#include "core/dde/dde_layout.h"          // CDDE_Layout: fields and offsets; InitInstance / CopyInstance / DestroyInstance
#include "core/dde/dde_obj_ext.h"         // CDDE_ObjExt: CreateValue / CloneValue / DestroyValue; CDDE_ExtSet
#include "core/dde/dde_server.h"          // CDDE_Server: LoadDefinitions, Link, AcquireExtSet / ReleaseExtSet, WriteHeader, dumps
#include "core/dde/dde_opener.h"          // OpenDefinitionFile: a definition file as a token stream (until the resource translator)
#include "core/dde/dde_numeric_clauses.h" // ReadInt8Range ... ReadFloatRange: a numeric member's range and default clauses
