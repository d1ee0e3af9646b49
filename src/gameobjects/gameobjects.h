// What the game-object library offers: the game object every game-object
// class derives from. Its imports are in gameobjects_imports.h.
//
// Lifecycle: every game registers the factory "game_base" through the games
// link list when it is made. The game creates a CGameObject for a scene object
// (CGameBase::CreateGameObject), which takes its handle, binds its script
// handles and registers its script functions; AddToSimulation runs its
// OnCreate (the script's "OnCreate", then the auto-load resources load), the
// client game then runs PrepareUpdate (posted events, UpdateGameState) and
// UpdateState (OnUpdate) for it every frame after a physics step, and
// RemoveFromSimulation runs its OnDestroy (resources unload, the script's
// "OnDestroy"). Deleting a still simulated object unlinks it from the game
// first. Main thread only.
//
//   game_utils.h                 velocities of physics objects, ThrowTrace, LineOfSight, AI materials, explosions,
//                                muzzle flashes, tracers, explosion camera effect, bullet impacts,
//                                blood decals, waypoint sectors, debug crosses and lines
//   game_effect_parts.h          what the effect files share: the core's render effects, the facing
//                                matrix and the particle spawn
//   object_events.h              EObjectEventKind (3, 4, 8, 9, 11, 17-26, 1005) and t_damage_payload
//                                (96 bytes, the amount in word 1)
//   object/game_object.h         CGameObject ("game_base"; CSimObject, CDDE_Interface "CGameObject",
//                                CGameSimObjectIface): OnEvent (→ 1 consumed), PostEvent /
//                                ProcessPostedEvents (in order, also events posted meanwhile; pooled
//                                nodes), velocity estimate (zero before two samples, one sample per
//                                0.05 s), PhysImpactDamage (strength above 20 asks "C_EvalPhysImpact";
//                                a positive float raises type 24), MatrixFromDir (0 along y),
//                                MatrixToPoint, ClassifyWhichSide (0 within 0.05),
//                                CollectObjectsInSphere, PlayVSound (null without a sound system),
//                                RegAutoLoadRes (0 and a log line for a factory that makes no
//                                CAutoLoadRes), output cut to 1024 bytes, TimedError / TimedLog,
//                                ConcatCategory (the caller's string), InputActionBegin
//   object/autoload_res.h        CGameObject::CAutoLoadRes: Load / Unload / GetFileName
//   object/game_object_cmds.h    the eight commands ("loop" ... "play_vsnd_wait"), their checks and
//                                CGameObjectCmdExecutor
//   object/cmd_table.h           CCmdTable: rows sorted by name on first use, binary search
//   object/snd_spatial_handler.h CGameObjectSndHandler, CAgentSndSpatialReqHandler: the shared sound-channel
//                                positions of game objects and of agents
//   object/game_object_factory.h CGameObjectClassFactory / RegisterGameObjectClass: one class's
//                                factory under its name, registered through the games link list
//   utility/trigger_contact.h    CContactTrigger ("game_contact_trigger"): ExecuteCmdSequence (1
//                                without an entity; 0 and a white console line for an unknown one)
//   utility/dummy_object.h       CDummyObject ("game_dummy", 23), CAIGroup ("game_ai_group", 7):
//                                scene extensions; "OnBegin" after a successful start, "OnEnd"
//   utility/group_objects.h      CVisGroup ("game_visgrp", 30: Show), CPhysGroup ("game_physgrp", 31:
//                                EnablePhysics, FreezePhysics, saved frozen state re-applied after a
//                                read); only on group helpers
//   utility/modifier_obj.h       CModifierGameObj ("game_modifier", 22): the modified object by handle
//   utility/debug_object.h       CDebugObject ("game_debug", 25): "OnDebugMe" at every update
//   camera/camera_mgr_obj.h      CCameraMgr ("game_camera_mgr", 29): camera command sequences over the
//                                game's camera manager (extension interface 9); pops what it pushed;
//                                "loop" ends the frame; "cmd_seq_running" reflected
//   fx/light_fx.h                CLightFX ("game_lightfx", 28): the light's intensity and colour from
//                                two waves (EvalWaveform), or off; LerpColor (per channel, truncated)
//   fx/sniper_dummy.h            CSniperDummy ("sniper_dummy"): a searching / tracking aim drawn as debug
//                                lines; rays are the scene's line traces (flags 0x8020)
//   model/base_model.h           CBaseModel (game objects on animated models): the default graph
//                                ("manim_default") and CHMetaAnim ("res_manim"), PlayAnim (null and a
//                                log line for an unknown node), the mixer made on demand, user commands
//                                posted as events 18-21 (texts of 96 bytes or more logged, sent empty),
//                                bone attachments, move-to and trajectory steps (a key outside the
//                                trajectory → 0), the ten script functions (bad kinds → 0)
//   agent/agent_walker.h         CAgentWalkerDummy: the biped graph's walker (inert without its graph or
//                                "biped" node), idles by weapon kind, action specs (names under 256
//                                characters; else the default action), aims, lean, biped accessors
//   agent/walker_tables.h        the 49-entry idle table and the lean table
//   agent/walker_character_link.h MakeCharacterWalker: the scene animation's create_walker hook, filled
//                                when a core starts
//   agent/agent_facial.h         CAgentFacialCtrl: an agent's face on the facial node of "FACIAL\facial_5.manim"
//                                (muscles, user-viseme expressions, lip-sync sentences, eye targets);
//                                FindFacialOf / MakeFacialDriver fill the find_facial / create_facial hooks
//   utility/entity_timers.h      CEntitySysTimer ("ENTITY_HELPER_TIMER"), CEntitySystemDTimer
//                                ("ENTITY_HELPER_DTIMER"): timed "OnTimer" calls and entity events
//                                of receivers (parameter texts of at most 32 values in 512 bytes)
#pragma once
