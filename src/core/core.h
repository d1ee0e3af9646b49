// What the engine core offers the subsystems above it. Each header named here
// holds the operations with their one-line contracts.
//
// Lifecycle: the program constructs the one CEngineCore, which sets
// g_EngineCore, resets the engine statistics, registers the core.ini
// variables and the core script variables and reads the user list. Init then
// opens the log in PROFILES\<host> of the working folder (from here the core
// is the kernel's core), mounts the layered file system and the archives,
// reads core.ini, starts the script server, the resource translator (its
// script registers the extensions it converts), the command shell and the
// core's script (core.exec), loads and links the data-extension definitions
// (kDDEDefinitionPattern, each file through the translator; the header
// kDDEHeaderName into the profile folder in editor mode), runs the
// component-registration callbacks of the core link list and creates the
// components: first the record service of data-extension carriers (installed
// for CDDE_Interface) and the data-container manager, then from the
// constructor table and by the factory names that core.ini and core.exec give
// (core_imports.h), the material manager after the prefab manager (it loads
// at once) and the effect events after the sound system; the game database
// loads DATA\DBASE. Last it runs "Main" of autoexec.script. LogHWCaps takes
// the render device once it exists and loads the debug shaders, the white
// texture and the materials' decals. Done first releases the precached
// resources (silently) and those, then takes everything down in the reverse
// order (every carrier's records before the data-extension server), the
// factories after the components they made, writes core.ini back to the
// profile folder and clears the kernel's core and g_EngineCore. Imports:
// core_imports.h.
#pragma once

// The core object.
#include "core/server/engine_core.h"      // CEngineCore, g_EngineCore: components (null until start-up), scene, server
                                          //   and game stacks; ReadCoreIni / WriteCoreIni, GetVarAddrs (live core.ini
                                          //   values), core script variables; ReadCVarValue / WriteCVarValue /
                                          //   CoreCVarCall / GetCVarAddr walk dotted paths (GetSubObject steps);
                                          //   RegisterFactory (taken name → 0), CreateObject (unknown → null),
                                          //   ListFactories (byte order); PostEvent, event and masked listeners;
                                          //   Init / LogHWCaps / Done; folders (GetRootDir, GetUserDir,
                                          //   GetProfilePath), LoadFile (whole file or null, and its disk time), Fs*, FindFile,
                                          //   streams (caller owns), AllocRecord / FreeRecord, RunProcess,
                                          //   ReSaveScene, RenderScene and the device operations; the six
                                          //   shader operations (null or 0 without a render device), the 23
                                          //   debug shaders (GetDebugShader(i), GetDebugShaderHandle(i)) and
                                          //   the white texture, loaded by LogHWCaps and released by Done;
                                          //   system-material slots (Get/SetSystemMaterial, each may be null);
                                          //   Precache (18 maps by type and level, loaded once each),
                                          //   ReleasePrecached(Level), PrecachedPrefabCall; the core's script
                                          //   functions; BuildSpawnCommandLine (longer than kSpawnLineMax → 0)
#include "core/server/core_factory.h"     // CFunctionFactory, RegisterCoreFactory: a registration callback's factory
#include "core/server/core_links.h"       // CCoreKernelLink, CCoreScriptLink: the core as the kernel's and the
                                          //   script library's core
#include "core/dbase/dbase.h"             // CDBase: the game database's face; FindNode by dotted path (null when
                                          //   not indexed), tree walking and typed reads of a node's entries
#include "core/dbase/dbase_impl.h"        // CDBaseImpl ("game_database"): Load (0 when DATA\DBASE cannot be listed),
                                          //   the index by path key with the node's own path deciding among equal keys
#include "core/lists/obj_list.h"          // CObjList, CObjListPool: pooled object lists (AllocList / FreeList)
#include "core/shell/shell.h"             // CShell: ExecuteCommand (aliases with arguments, "info", statements for the
                                          //   core; a line over 1023 characters is refused), LoadAliases, ClearAliases
#include "core/translator/resource_translator.h" // CResourceTranslator: RegExt, Translate (stream on the cached
                                          //   translation, or on the source without a handler; null on failure)
#include "core/refobj/ref_obj.h"          // CRefObj: named, reference-counted; first AddRef files it, last Release
                                          //   takes it out (never deletes it)
#include "core/refobj/ref_obj_server.h"   // CRefObjServer: Find / Add (= Register) / Remove by name (case ignored),
                                          //   ForEach, CollectAll, Dump; reports survivors and unlinks them when it goes
#include "core/values/value_pair_config.h" // CValuePairConfig: ReadValuePairConfig into a set made by the core's
                                          //   factory "CCIDValuePairBase", cleared before every read
#include "core/streams/stream_helpers.h"  // OpenIStream, OpenOStreamBinary / Compressed / Text: disk streams by
                                          //   engine path, owned by the caller, null when not opened

// Entities: the event wiring of placed objects.
#include "core/entity/entity_def.h"       // CEntityDef: events (FindEvent, HasEvent, parameter checks, change_event_id),
                                          //   properties by NameCrc read and written through the owner's paths,
                                          //   annotations (GetClassId ... null when missing), HandlerHasEventPattern
#include "core/entity/entity_mgr.h"       // CEntityMgr (GetEntityMgr): Init (DATA\ENTITIES\*.edef; 0 only when the
                                          //   files cannot be listed; help pages in editor mode), FindDef (letter case
                                          //   ignored, null), SpawnObject (an object of classid through the scene, bound,
                                          //   named "<def>_<n>" and added; null on any failure)
#include "core/entity/entity.h"           // CEntity (abstract; owners supply Clone, ExecScriptFunc, ExecScriptBlock,
                                          //   EvalCondition, GetName, GetScriptName): InvokeEvent (1 when the definition
                                          //   knows the event), outputs fired at once or delayed through the game's
                                          //   queue, Read / Write / SkipData of the data block (version 3), Validate,
                                          //   CheckInputEvent, CopyFrom, RetargetOutputs, CreateCmdList (caller owns)
#include "core/entity/entity_event_router.h" // CEntityEventRouter ("entity_events_router"): Register (taken → 0),
                                          //   Unregister, Find (exact bytes; null once the entity is gone)
#include "core/entity/custom_entity_base.h" // CCustomEntityBase: the custom game objects' entity base

// Simulation objects: the base of game objects.
#include "core/simulation/sim_object.h"   // CSimObject: scheduled script calls, one-shot transitions (pooled), command
                                          //   lists run through executors, InvokeEntityEvent, exports Rand, Uniform,
                                          //   GetId, GetTime, WaitUntil, ResetFSMTransitions, GetAnnotationStr,
                                          //   ExecCmdList, ScheduleSFuncCall; saved form restores the running command
#include "core/simulation/cmd_executor.h" // ICmdExecutor (Step → 1 when finished), t_cmd_step, ISimUpdater

// Materials, effects and the ballistic solver.
#include "core/lists/name_map.h"          // CNoCaseNameMap, MakeNameMap: names without regard to case, djb2 upper-cased
#include "core/materials/ai_material.h"   // CAIMaterial: fields of one material (texts point into its block);
                                          //   GetImpactDecal (0: none)
#include "core/materials/ai_material_mgr.h" // CAIMaterialMgr (GetMaterialMgr): Load (DATA\MATERIALS\*.mdef, 0 only
                                          //   when the files cannot be listed), FindMaterial (letter case ignored,
                                          //   null for none), ReloadDecals (LogHWCaps)
#include "core/effects/effect_events.h"   // CEffectEvents (GetEffectEvents), t_impact_record, t_effect_record:
                                          //   OnImpact (0 for agents or no material of A), OnEffectEvent (→ 1),
                                          //   PurgeImpactTimes (the sound system's tick)
#include "core/effects/sound_positions.h" // CFixedSoundPosition, CObjectSoundPosition: position sources of sounds
#include "core/ballistics/ballistic_solver.h" // FindBallisticPath, SolveBallisticLaunch, TestBallisticPath (1 when blocked)

// Configuration.
#include "core/attribute/attribute.h"     // CAttribute, EAttributeType (aINT ... aBOOL): typed values with range or provider
#include "core/attribute/attr_set.h"      // CAttributeSet: backslash paths; Add* (other type → false), typed getters,
                                          //   GetValueAddress (stable live value), Read (updates, skips wrong-type
                                          //   records with an Error) / Write in text and binarized form, Dump
#include "core/cvar/cvar.h"               // CCVar: shared parsed dotted path; GetInt/GetFloat/GetBool (default when
                                          //   unreadable), SetInt/SetFloat through g_EngineCore

// Data containers: named objects holding only data-extension values.
#include "core/datamgr/data_container.h"  // CDataContainer ("CDataContainer" factory): its extension list is its class
                                          //   chain; Read / Write of the stream form, FindValue by value name
#include "core/datamgr/dc_mgr.h"          // CDCMgr (GetDCMgr): templates, CreateFromTemplate, LoadDC / SaveDC (DC library),
                                          //   AcquireDC / ReleaseDC shared by name (letter case ignored)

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
#include "core/dde/dde_records.h"         // CDDE_Records: a carrier's records (binding, sorted records, records block,
                                          //   member paths); CDDE_RecordService, installed for every CDDE_Interface
                                          //   from step 17 of Init until Done takes the stores down
#include "core/dde/dde_opener.h"          // OpenDefinitionFile: a definition file as a token stream without a core
#include "core/dde/dde_numeric_clauses.h" // ReadInt8Range ... ReadFloatRange: a numeric member's range and default clauses
