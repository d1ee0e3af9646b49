// What the scene graph offers the engine. Its imports are in scene_imports.h.
//
// Lifecycle: a scene (CScene) is made on the core; it is the layer manager
// of its objects and starts with "default_layer". Scene objects are made for
// their scene (NewSceneObject answers null when the scene-object handle table
// refuses one), read from their records (CSceneObject::Init) or copied
// (CopyFrom, Clone), named, stored and mapped into the scene's subdivision
// (EstablishSceneLinks; helpers never are). Links and reference targets read
// by name are bound after the whole scene is read (AddChild with the names
// the records left, ResolveRefTargets). Entities bind with SetEntity, which
// makes the game object the definition names through the current game; the
// game's simulation of the object is bracketed by OnCreate and OnDestroy.
// Objects are unmapped before they are deleted; a layer goes with its
// objects. Main thread only.
//
// The scene and its objects:
//   graph/layers.h          CLayer, CLayerObject (ReadLayer / WriteLayer: the layer part of object
//                           records), CLayerManager (GetLayer makes a missing layer, FindLayer,
//                           ListLayers, DeleteLayer refuses "default_layer", ReadLayers /
//                           WriteLayers: the header's layers block, CollectLayerObjects)
//   graph/scene.h           CScene: the running world ("scene" in the core's constructor table, at most
//                           128 alive; CSceneIface, CGameSceneIface, CRayTestWorldIface): set-up
//                           ("CScene create 0x...") and Destroy ("CScene destroy 0x..."), the object
//                           store (ObjectForName, ObjectForNameTypeRTTI: kind and helper kind
//                           checked; NavigNodeForName through the named graph's INavigGraphNodes),
//                           subdivision, list pool, observer links, settings and water, factories
//                           (RegisterSceneFactory, CreateByFactory), parameters, per-scene services,
//                           the scene file (Init with the post-load steps and OnGameMessage(18) progress,
//                           Write, SkipSection, ResolveSceneLinks: a refused link is an Error and the
//                           object stays unlinked, the navigation graphs' nodes bind their targets;
//                           "terrain_blendmap" into the core render object's shared map, of any
//                           size up to 1024, with a render device), the
//                           simulation state, the script and its events and spawn functions,
//                           ValidateObjects, CheckConsistency (asks the waypoint set
//                           IsNavigationReady), GetAIWaypoints (the set "ai_waypoints" a load kept as
//                           IAIWaypointSet, null without one; GetLevelObject the object); the
//                           utilities (SaveWithModelFiles, Clone, path steps "obj" / "node" /
//                           "subdiv", Collide and CollideObjectList with their counters, sun and sky
//                           colours, the SH defaults); a derived scene made bare keeps its objects
//                           itself (tests); the game-play queries (scene_ray_queries.cpp): RayQuery
//                           by kind (nearest hit passing shoot-through surfaces, agent-precise naming
//                           the hit part's bone through CGeometryNode::TracePartBone, every hit) or
//                           by flags into t_ray_hit records, SphereQuery, SweptSphereQuery
//   graph/scene_settings.h  RegisterSceneSettings ("scene_properties" in order), t_scene_water
//   graph/scene_factory.h   CSceneFactory: makes one kind of object for a given scene;
//                           CSceneClassFactory: one class under a name ("helper", "soundscape");
//                           AddSceneFactory (the scene owns it; a taken name keeps the first) and
//                           RegisterSceneClassFactory<T>, the link-list callback for T::kFactoryName
//   object/soundscape.h     CSoundscape: the obstruction helper "soundscape" (a load adds one when the
//                           file has none): BuildObstructions over the geometry nodes of the group
//                           "soundscape_obstructions", QueryObstruction (states 0-2 with the hit and
//                           volume counts; the scene's CPhysSimCtx traced when there is one),
//                           CSoundObstructionIface::TestObstruction for the AI soundscape
//   sky/sky_dome.h          CSkyDome: the scene's one sky (made in the set-up, GetSkyDome; path step
//                           "sky"): textures (flags 520), bloom, sun-glare and fog queries, the
//                           reflected members, GetRenderAtoms of the dome model (ISceneModel; none
//                           without a model loader)
//   sky/sky_gradient.h      CSkyGradient: the six colours baked into a managed 32 x 1 texture
//                           (Rebuild) and a 16 x 16 cube map (FillCubeMap from an ISkyColorSource);
//                           CubeMapDirection
//   sound/sound.h           CSound ("sound"): a placed 3-D sound of the sound system (a sound id) made
//                           from its "CSound.params" record (wave under DATA\SOUNDS, distances, roll-off,
//                           volume); Reload, Play, Mute, Rewind, ReleaseEmitter; its own script object with
//                           "Play" and "Mute"; the AI soundscape's CSceneSoundIface
//   sound/sound_cue.h       CSoundCue ("sound_cue"): eight slots of head-relative sounds started at random
//                           (g_random: chance, timeout, volume), fades, "Activate" / "Deactivate", paths
//                           "snd" 0-7; Validate reports unknown sound ids and reversed timeouts
//   sound/scene_snd_mgr.h   CSceneSndMgr: the scene's sounds and cues (Update at most every 0.1 s of game
//                           time while the sound system is not suspended, SuspendAll, ResumeAll, DebugDraw);
//                           GetCoreSoundSystem
//   helper/sndsys_proxy.h   CProxySndSys ("sndsys_proxy"): the helper "sndsys" whose paths and commands go
//                           to the sound system; its entity "sys_sndsys" (CSndSysEntity) runs hooks there
//   graph/scene_sound_lines.cpp the sound library's ISoundLineQuery, installed at start-up: an object's
//                           RayPick, the scene's TraceLine (flags 0x810025, required saved flag 0x80000)
//   graph/particle_sys_mgr.h CParticleSysMgr: the scene's particle systems (Update once per rendered
//                           frame, finished ones deleted; SpawnPSys from prefabs, "psys%08X"; DebugDraw)
//   particle_system.h       CParticleSystem: the geometry node that owns particles, the base the geometry
//                           objects derive the systems from (joins and leaves its scene's manager itself;
//                           PSYS_* flags, four ParticleLists, world box re-mapped only beyond 10.0
//                           (SetBounds / StoreBounds), Tick → Update (now, dt), Play, Reset, AttachToParent
//                           (handle, parent_id, bone_id), RenderEmitter, GetEmitterSortKey, DebugDraw)
//   particle_pool.h         Particle, ParticlePool (one per program: made by the first system, destroyed
//                           with the last; records from 255-record blocks, last freed reused first),
//                           ParticleList (a system's linked records with a cursor)
//   object/scene_proxy_obj.h CSceneProxyObj: the helper "scene" with the scene's entity (CSceneEntity
//                           runs its hooks on the scene's script); paths fall through to the scene
//   graph/obj_pos_item.h    CObjPosItem: an object with its world position, for spatial indexes
//   graph/scene_objects.h   CSceneObjects: the object store (owned objects, byte-wise unique names,
//                           MakeUniqueName, lookups by kind, lists from the pool in store order,
//                           RenameObject, NextObjectId, DeleteAllObjects, WriteModelFiles (names that
//                           lead out of the folder refused); Init / Write: the
//                           "scene_objects" section, ReadXRefObjects / WriteXRefObjects: "xref_objects")
//   graph/scene_sim_state.h WriteSimulationState / ReadSimulationState: the game objects' block of a
//                           saved game, by scene-object name
//   graph/lexer_guards.h    CLexerScope (CLexerGuard, COutLexerGuard), BraceTextLexer: a stream's lexer
//                           pushed for a scope
//   subdivision/scene_subdivision.h CSceneSubdivision: the spatial subdivision's interface (objects
//                           map, move and unmap themselves; Build, Validate, bounds, counts; TraceLine,
//                           Collide, ProcessObjects / InAABB / InOBB / InSphere); the base answers
//                           every query with nothing
//                           CalcVisibleSet (t_visible_set_request) in daabb_visible_set.cpp: plane,
//                           contribution and hardware-occlusion culling, sun shadow casters, the
//                           hardware-occlusion fix
//   subdivision/scene_queries.h t_trace_hit (the core's t_trace_query fills them), t_collide_query
//                           (with the result a node's CollideShape sets and the contacts models
//                           collect), t_obb, CSubdivObjectVisitor (TestBox, VisitObject)
//   subdivision/dynamic_aabb_tree.h CDynamicAABBTree over an adaptor (t_adaptor), its node
//                           CSceneSubdivNode (t_node, whose entries keep the box last given for each
//                           object): insert, remove, move with lazy split and refit (an object stays
//                           once it is an eighth of a node's volume, or of a flat node's largest face
//                           a quarter, or of a thin node's length a half); nearest and any-hit
//                           segment walks, the generic walk (t_walker, visits with the held box),
//                           validation (against the adaptor's current boxes), counts, DumpInfo,
//                           DebugDraw
//   subdivision/daabb_subdiv.h CDAABBSubdiv ("scene_subdiv_daabb"), CDAABBObjectAdaptor (a node's set
//                           ordered by handle slot); "Check" answers Validate; PrintStats
//   subdivision/vertex_weld_map.h CVertexWeldMap::FindOrAdd (within 0.01 and one HashQuantizedVec3
//                           bucket), WeldTriangleVertices
//   graph/scene_visitor_ctx.h CSceneVisitorCtx ("scene_visitor_ctx"): focus point (the listener it
//                           answers as CSndListenerQuery), two vectors, low and high values
//   render_view.h           the frame contract with the render back end: CRenderView, t_blur_request,
//                           IRenderBackend (what "renderer_hlsl" answers), IRenderFX,
//                           GetCoreRenderBackend
//   renderer/scene_renderer.h CSceneRendererImpl ("scene_renderer", CSceneRendererIface): camera
//                           copy, widescreen FOV, camera cuts, the visible set, the device set-up and
//                           the back end's frame; its 13 settings under "srenderer"
//   helper/static_occluders.h CSceneStaticOccludersDAABB (CreateSceneStaticOccludersDAABB): the static
//                           occluders in a tree of their own (Build, GetVisibleOccluders: nearest subtree
//                           first, at most 2048, deleted ones skipped) and their compact mesh
//   helper/static_occluders_mesh.h CSceneStaticOccludersMeshImpl: every occluder part welded into one
//                           positions-only mesh in managed device buffers (Init: 65535 vertices at most,
//                           Draw: one indexed draw; a block that does not fit its counts fails the read)
//   helper/vis_helper.h     CVisHelper ("vis_helper", the scene's "$vis_helper", kind 6): the static
//                           occluders and the visibility cache; built after a load without stored occluders
//   helper/sun_caster_tester.h CSunCasterTester (tool side): TestTriangle (faces the sun, a sample sees
//                           it past shadow-casting world nodes), IsSunCaster (the world render
//                           subdivision's caster test), BuildSet from the scene's shadow-casting world nodes
//   helper/shadow_casters_set.h CShadowCastersSet: the sun casters welded (65536 positions at most),
//                           subdivided by a draw mesh, DrawAll / DrawVisible; a record that does not
//                           fit its counts fails the read and leaves the set empty
//   helper/ssc_helper.h     CStaticShadowCastersSetHelper ("static_shadow_casters", the scene's
//                           "$sun_ssc"): owns the set, its record, never cloned
//   helper/zone.h           CZone ("zone", kind 11): an AI sector's script reactions to agents
//                           (ResolveSector, OnAgentEnter / OnAgentLeave), NotifyZonesOfSectorChange
//   object/scene_object.h   SCENE_OBJECT_* (saved flags), SO_* (runtime flags, every owner's bits),
//                           CSceneObject: the object record (Init 1-26, WriteRecord 26; bad transforms
//                           repaired, never refused), the prefab-instance record, transforms with
//                           cached world data (GetWorldTM, GetCurrentBoxPtr, GetWorldOBB,
//                           SetLocalTransformUpdateLinks: unchanged rows 0-2 change nothing), links
//                           (AddChild refuses itself and ancestors with 0), reference targets
//                           (ResolveRefTargets: a missing target is shown and reported), entity and
//                           game-object binding (SetEntity 0 only for an unknown or incompatible
//                           class), path and command routing; NewSceneObject (null when refused)
//   object/helper_object.h  CHelperObject: never mapped, category 7, clones as a plain helper
//   object/geometry_node.h  CGeometryNode: the abstract base the geometry objects fill in (its
//                           occluder list entries t_occluder for GatherOccluders); its destructors
//                           send CE_OBJECT_DESTROYED first (NotifyDestroyed)
//   object/scene_object.h   (also) NotifyDestroyed: every object tells the scene's observers once
//                           (CE_OBJECT_DESTROYED, payload its address) before their links go
//   object/scene_object.h   (also) AdjustNewLocalTM: an object may change or refuse the local
//                           transform SetLocalTM is about to store
//   object/scene_object_entity.h CSceneObjectEntity: the scene objects' entity class
//   object/scene_object_flags.h SceneObjectSystemFlagLabel / SceneObjectUserFlagLabel: the editor's
//                           label of a flag bit ("" for unnamed system bits, "Unassigned" for user
//                           bits; null past bit 31)
//   object/ref_targets.h    CRefTargetList: what CRefTargetIterator (foundation) holds of an object's
//                           live targets; the object is the iterator's provider
//   object/node_binding.h   INodeBinding: a child's binding to a named node of its parent
//   prefab/prefab_mgr.h     CPrefabMgr ("prefab_mgr", CPrefabMgrIface): LoadObjectFromLib (the
//                           master's clone after the first request; the placeholder
//                           "SYSTEM\PREFAB_NOT_LOADED.DEF" with fallback), SavePrefab,
//                           ResavePrefabInstance, MoveMastersToLayer, ReleaseAll; paths that leave
//                           DATA\PREFABS refused
//   object/group_obj.h      CGroupObj ("group"): members by name through handles (AddMember,
//                           ListMembers, CollectMembers, HasMemberChecksum); paths "all\..." reach
//                           every member
//   object/obj_hierarchy_helper.h CObjHierarchyHelper ("obj_hierarchy"): named objects in a private
//                           tree, queried by sphere, box, oriented box and planes
//   lighting/light_env_sample.h CLightEnvSample ("light_env_sample"): a light probe (spherical harmonics,
//                           two ambient colours, sun occlusion) in its scene's light environment
//   lighting/light_env.h    CLightEnv: the scene's samples (newest first), RebuildSampleTree after a
//                           load (an Error, no tree, when it cannot be built), FindNearestSamples, the
//                           effect "DATA\HLSL10\lenv_sample.shader" (absent when a parameter is missing)
//   lighting/light_env_cache.h CLightEnvCache::CalcIrradCacheID: an object's sample (null: none), kept
//                           per handle slot while within 7.5 units; IsOccluded
//   lighting/point_kdtree.h CPointKDTree (leaf size, heap size): radius and k-nearest queries
//   lighting/light_vis_cache.h CLightVisCacheImpl: IsSunVisible (0.66 / 0.2 windows after a move),
//                           IsSunOccluded (stops at the first sunlit corner), Clear
//   lighting/fixed_lru_cache.h CFixedLRUCache: the light caches' fixed table, HashObjectIdentity
//   object/editor_pick.h    EditorPickBox: editor segment picks of lights and samples
//   lighting/light.h        CLight ("light", kind 1; IMeshLight): record "CLight"."params" by field
//                           offset (defaults without it), cone, corona, area-of-effect box ("Light
//                           \"%s\" has invalid AOE AABB" shown once), spot geometry, the renderer's
//                           values; registers with the scene's light manager and spatial cache
//   lighting/light_dist_map.h CLightDistMap, CLightDistMapCube: six 16 x 16 float faces (GetDistance,
//                           CalcOBBVisibility, bounds, builds); a read refuses another face size and
//                           a short block
//   lighting/light_mgr.h    CLightMgr (GetLightMgr of a set-up scene): light and flash lists, the
//                           changed-light set (127 at most), key index, the lighting caches, the
//                           render-surface event; COmniLightOcclusion
//   lighting/light_spatial_cache.h CLightSpatialCacheImpl: the changed lights and objects until Build
//   lighting/light_math.h   ScaleColor, ColorToFloat4, PlanesFromMatrix, BuildPerspective,
//                           AABBExtendByPoint
//   graph/relative_path.h   LeavesFolder, StaysInFolder: file names from data kept in their folder
//   graph/temporary_file.h  WriteThroughTemporary: a file written beside and renamed into place
#pragma once
