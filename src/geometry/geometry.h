// What the geometry-objects subsystem offers the engine: the scene nodes with
// renderable or collidable geometry and the services behind them.
//
//   model/model_cache.h         "model_cache": CModelCache, reached as CModelCacheIface
//                               (core_imports.h): Get (the loaded model once, copies after),
//                               Release, Exists
//   model/anim_model.h          CAnimModel ("model"), the scene node of an animated model: its
//                               records (versions 3-5, with a light-map node), render atoms and
//                               levels of detail, traces, collision requests, occluders, debug
//                               drawing, its physics object (CreatePhysics / ReleasePhysics:
//                               always 1, failures logged; GetPhysDebugShader);
//                               CSubMatTable, its per-node materials; ApplyWindSway (the sway of
//                               SYS_WIND_SWAY models)
//   model/model_light_node.h    CModelLightNode, a model node as the light-geometry interactions
//                               read it (IMeshLightNode: CAnimModel::GetMeshLightNode)
//   model/phys_record.h         ReadPhysRecord (the "CGeometryNode"."physics" record, 0 when missing
//                               or shorter than 45 bytes), SetPhysParams (P5, P2, P1, P4, P3, P6, P7),
//                               FitPhysBox (0 for a matrix axis of length 0), HasScale, ReleasePhysObj
//   model/model_anim_container.h CModelAnimContainer: the "manim_" graphs of a model's game-object
//                               script (Create: null when none loads), PlayDefault ("playanim"),
//                               Clone by name; owned by the model node, before its model goes
//   volume/volume.h             CVolume and CVolumeOBB ("volume_obb"): invisible oriented boxes that
//                               block line-of-sight or line-of-fire traces (block_LOS, block_LOF),
//                               answer collision queries, fold the scale of their transform into
//                               the box, and become physical boxes (forced, or physics record
//                               kind 4) when the scene has a simulation context
//   lightmap/mesh_lmap.h        CMeshLMap: a light-mapped model's proxy meshes by part name; the
//                               scene's world subdivision reads it as an ILightMapNodeSet
//   lightmap/lmap_proxy_mesh.h  CLMapProxyMesh, one part's baked light-map geometry inside the
//                               shared chunks, and CLMapProxyMeshMgr, the owner of those chunks
//                               and of the file "lm_geometry.dat"
//   lightmap/lmap_dlight_tab.h  CLMapDLightTab, the dynamic-light table texture
//   lightmap/lmap_mgr.h         CLMapMgr, the scene's light-map manager (its light-map service,
//                               made by the hook lmap_service.cpp sets when the core starts):
//                               the "scene_lmaps" section, the pages and files in "<prefix>-LMAPS"
//                               beside the scene, the light table, the render elements of the
//                               visible light-mapped parts and of the atoms of geometry nodes
//   cluster/model_cluster.h     CModelCluster ("model_cluster"): many static model nodes merged
//                               into one model, their records packed inside (Build, Expand)
//   vegetation/detail_object_map.h CDetailObjectMap ("detailobjectmap"): a scene's vegetation, up
//                               to 32 one-mesh detail models placed as two-byte items in 125 x 125
//                               cells; its record, item editing near a point; it draws nothing
//   lightmap/model_light_trace.h ModelLightTrace: a light ray against a scene node (models stop
//                               it where their parts are, every other node lets it through)
//   decals/decal_projection.h   the decal projection's steps (CDecalMgr::ProjectDecal and
//                               AddTrisToNodes, decal_projection.cpp, put them together):
//                               CDecalDepthOffsets (15 heights, (c + 1) / 750), CDecalCandidates
//                               (the target's front faces in the query box, lifted along their
//                               normals; 0 when the query found nothing), DecalPartTransform (world
//                               to the space of a model's part; identity otherwise)
//   decals/decal_clip.h         BuildDecalProjection (the six clip planes), BuildDecalQueryBox,
//                               CDecalClipper (a triangle within 0.05 of a plane stays whole; 0
//                               below three or above 32 vertices)
//   decals/decal_pending_chunk.h CDecalPendingChunk: polygons welded (CVertexWeldMap) into at most
//                               64 vertices and 128 indices before they go into a decal group
//   terrain/terrain_mat_layer.h CTerrainMatLayer (over the foundation's CTerrainMatLayerBase): the
//                               terrain's material layers on the core render object's shared
//                               blend map: layer textures and scales, the editable and second
//                               maps, the text block (Read → 1/0, keeps what it read; Write
//                               version 6); sizes 1024 without texture
//   terrain/regular_egrid.h     CRegularEGrid ("terrain"), the terrain's height field: Init (n - 1
//                               a power of two from 32, else 0), heights, error metric and min/max
//                               tree (SetLODParams, BuildNodeTree, UpdateRegion), bounds; sampling
//                               (GetHeightAt: 0 outside, GetHeightAtChecked: 0 outside and no
//                               height), normals, TraceLine (1 on a hit, the hit triangle's normal),
//                               debugging TGA exports (1, or 0 with an Error; written through
//                               "<file>.tmp"). No stored form: read, write, clone and copy answer 0.
//                               GetRenderAtoms (request, locked buffers) → 1: one atom of every fan
//                               of the refined quad tree, none outside the frustum or when the
//                               budget runs out (counted in GetRenderStats().frames_skipped)
//   terrain/terrain_render_cache.h CTerrainRenderCache: a manager's managed vertex and 16-bit index
//                               buffers (Create → 1/0, Lock → 1/0 leaving nothing locked, Unlock)
//   terrain/terrain_mgr.h       CTerrainMgr, the abstract terrain manager node (DrawDebugLabel)
//   terrain/terrain_mgr_simple.h CTerrainMgrSimple ("terrain_mgr_simple"): builds its default
//                               grid (CreateDefaultGrid → 0 for an invalid size, the grid kept),
//                               sizes its cache from the game database's terrain keys, forwards
//                               bounds (±10 → 0 without grid), traces and drawing to its grid; is
//                               the core's run-time value "terrain" while it lives. No stored form
//   (scene/particle_pool.h      Particle, ParticleList and ParticlePool: in the scene library,
//                               with the node CParticleSystem that holds the lists)
//   particles/emitter_def.h     EmitterDef, the record "emitter0".."emitter3" of extension
//                               "CParticleSys2": ReadEmitterDef (by offsets; 0 for a short record),
//                               WriteEmitterDef, ReadEmitterTexture (a record store's buffer only)
//   particles/emission_domain.h EmissionDomain with PointDomain, BoxDomain, SphereDomain and
//                               ModelDomain (fails while its object is gone); CreateEmissionDomain
//                               (null for an unsupported type); ParticleUniform, the uniform draw
//   particles/particle_emitter.h CParticleEmitter, one emitter: Advance (one update of its list),
//                               Step, Burst, IsFinished, Restart, batch key; BuildParticleEmitter
//                               (Errors for a short record, a zero-duration continuous emitter, an
//                               unsupported domain) and FindEmitterRecord
//   particles/psys_render_ctx.h PSysRenderCtx: what the emitters drawn in one particle pass share
//                               (device, its particle stream, view and camera, time, the blend
//                               states and texture last set with their change counts)
//   particles/emitter_renderer.h CEmitterRenderer (GetEmitterRenderer): one emitter's particles as
//                               billboards, rotating billboards or streaks, far first, into the
//                               stream; states set only on change; non-finite quads never written
//   particles/ribbon_quad.h     BuildRibbonQuad: the camera-facing quad between two points (streaks
//                               and the render effects' textured lines)
//   particles/particle_vertex.h t_particle_vertex (format 2057, 24 bytes), PutParticleQuad: six
//                               vertices into the stream, a full batch drawn and begun again
//   particles/particle_sys2.h   CParticleSys2 (scene factory "PSYS2"): up to four emitters built from
//                               its records on load and on record changes; Update, Play, Stop,
//                               Reset, RenderEmitter, Validate (zero-duration emitters), DebugDraw
//   decals/decal_system.h       CDecalSystem, the decal component (script object with the settings
//                               bullet_surf_offset, bullet_project_depth, decals_duration from
//                               "CONFIG\DECALS\decal_sys.script"; defaults without it)
//   decals/decal_mgr.h          CDecalMgr ("decal_system"): decal sets per (node, mesh) key in pooled
//                               chunks of 64 vertices and 128 indices; AddDecal / FindOrAddRecord /
//                               FindOrAddGroup / AppendToGroup (0: more than a chunk, an index beyond
//                               the vertices, no chunk), Update (sets unseen for decals_duration
//                               after they were drawn go), GetRenderDecals (one atom per material,
//                               ascending handles; 0 without buffers), RemoveDecals,
//                               RemoveNodeDecals, Clear; Read (0 on bad input, the records before
//                               stay) and Write of the "scene_decals" body
//   decals/decal_chunk.h        t_decal_vertex, t_decal_chunk and CDecalChunkPool (blocks of seven)
//   decals/decal_render_buffers.h CDecalRenderVB, CDecalRenderIB: the manager's per-frame buffers
//   decals/decal_service.h      CDecalService: the scene's decal service (its "scene_decals" section,
//                               IDecalAtomSource) around the system the core makes; the hook is set
//                               when the core starts; GetSceneDecalSystem
//   fragile/fragile_surf_mgr.h  CFragileSurfMgr: the scene's fragile-surface service (hook set when
//                               the core starts, scenes on a render device): Find, GetOrBuild (0: no
//                               fragile material, pool full; nothing kept) of the container of a
//                               (node, mesh) pair keyed CRC(node name) ^ CMesh::GetNameCRC;
//                               SpatialSplitChunks; GetSceneFragileSurfMgr
//   fragile/fragile_surf.h      CFragileSurf: chunks (runs of consecutive connected triangles of one
//                               sub-mesh), their material and triangle orderings, its pool range; Dump
//   fragile/fragile_ib_pool.h   CFragileIBPool: at most four 16-bit index buffers of 65536 indices;
//                               AllocIB, ReleaseIB (the block goes with its last range), CanHold (1
//                               always), LockIB, UnlockIB
//
// Lifecycle: the core builds the model cache from its constructor table at start-up and deletes
// it at shutdown, after the scenes. Every scene's set-up makes its light-map manager, which owns
// one proxy-mesh manager and one dynamic-light table for its whole life; the manager's chunks are
// cleared and loaded again with every "scene_lmaps" section. A model reads its light-map node
// with its scene record and binds the node's proxies to the manager each time it enters the scene
// subdivision; a proxy is locked and drawn only after a successful bind. A terrain grid is built
// in memory by its owner (Init, heights, SetLODParams, BuildNodeTree) and lives until it is
// deleted; it makes its material layer set in Init. Every scene's set-up makes its decal
// service, whose decal system goes with the scene (Clear, then the buffers and chunks); the scene
// renderer ages the decals each frame before the render back end asks for their atoms. Everything
// runs on the main thread.
#pragma once
