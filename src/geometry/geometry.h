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
//   vegetation/detail_object_map.h CDetailObjectMap ("detailobjectmap"): a scene's vegetation, up
//                               to 32 one-mesh detail models placed as two-byte items in 125 x 125
//                               cells; its record, item editing near a point; it draws nothing
//   lightmap/model_light_trace.h ModelLightTrace: a light ray against a scene node (models stop
//                               it where their parts are, every other node lets it through)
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
//                               "<file>.tmp"). No stored form: read, write, clone and copy answer 0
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
//
// Lifecycle: the core builds the model cache from its constructor table at start-up and deletes
// it at shutdown, after the scenes. Every scene's set-up makes its light-map manager, which owns
// one proxy-mesh manager and one dynamic-light table for its whole life; the manager's chunks are
// cleared and loaded again with every "scene_lmaps" section. A model reads its light-map node
// with its scene record and binds the node's proxies to the manager each time it enters the scene
// subdivision; a proxy is locked and drawn only after a successful bind. A terrain grid is built
// in memory by its owner (Init, heights, SetLODParams, BuildNodeTree) and lives until it is
// deleted; it makes its material layer set in Init. Everything runs on the main thread.
#pragma once
