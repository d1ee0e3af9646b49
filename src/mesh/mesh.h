// What the mesh library offers the engine: the reference-counted meshes with
// their traces and collision queries, the render-atom records, the vertex
// and topology helpers that every mesh record, collision model, light-map
// chart and shadow-edge list goes through, the clipper of the occlusion test,
// the tile pages of the shadow-map atlas, and the lighting structures
// (spherical harmonics, light-geometry interactions in chunked device pages,
// the light-versus-node interface).
//
// Lifecycle: a mesh is made empty (by factory name, or directly for a
// CMeshSysMem), filled by Init or by Create and a write through the locks,
// filed with the animation engine's mesh server on its first AddRef, shared
// while referenced, taken out of the server at its last Release and deleted
// by its owner. The colliders all meshes share live from the first mesh to
// the last. The plain functions keep no state; CMeshTools, CPolyClipper and
// CSuperSurfaceTilePage live on their user's stack or inside their user for
// one job or one atlas. A mesh's light-map patch set is built on its first
// GetLMapUVPatches and lives until the mesh is cleared. The scene's light
// manager makes one interaction manager per scene; interactions are made on
// request and rebuilt once their light or node moved. Main thread only. Bad input from files (vertex
// formats, tokens, indices) gets 0 and an error line, never a write past the
// caller's memory.
//
// Imports (interfaces that later subsystems fill in): mesh_imports.h.
#pragma once

// The engine vertex format: flags, sizes and element offsets come from the render device.
#include "render/vertex/fvf_vertex.h"            // FVF_* (EFvfFlags), FVFOffsets, FVFGetVertexSize,
                                                  //   FVFGetTexCoordCount, FVFGetElementOffset(s)
#include "mesh/base/fvf_convert.h"               // FVFGetVertexSizeDwords, FVFGetDescription (bounded → 1),
//   ConvertVertex / ConvertVertices / ConvertVertexBuffer (copy, zero-fill, drop; 0 for a refused format or
//   unequal vertex counts), FVFReadVertex / FVFWriteVertex (the token form; 0 at a token of the wrong kind);
//   formats with blend weights or bits 20-31 are refused (FVF_UNCONVERTIBLE)
#include "mesh/base/mesh_log.h"                  // MeshError: an error line from a plain function

// Meshes.
#include "mesh/meshes/mesh_base.h"              // CMesh: reference counting (CRefObj), weak handles (g_mesh_family,
//   50000 slots), kMesh16BitMaxVertices (65536: the one vertex limit of 16-bit meshes, for the record readers
//   and the merge alike), materials and their classes, groups, draw batches, tags (0 outside the mesh), locks, the box;
//   trace flags MESH_TRACE_* / MESH_QUERY_*, t_trace_hit, t_trace_query, t_prim_query; TraceLine(2) and RayQuery
//   through the tree, TraceLineBruteForce(2) over given arrays, PrimitiveQuery (0 when the output is full); a
//   mesh without a collision model answers 0; GetBoundingVolumes answers 0 without collision vertices;
//   BuildCollisionModel answers 0 for an index past the vertices;
//   CoreMeshServer (the animation engine's mesh server, or null); ReleaseDeviceBuffers (the meshes with device
//   buffers free them; collision model and counts stay); GetNameCRC (the name's case-sensitive Crc32, 0 without
//   a name: the decal and fragile-surface keys)
#include "mesh/meshes/mesh_sys_mem.h"           // CMeshSysMem: arrays in system memory, no server, no file form
#include "mesh/meshes/d3d_tmesh.h"              // CD3DTMesh ("d3dmesh"): device buffers, the d3dmesh record (a refused
//   record: "Syntax error on line %d", 0), nested locks, Optimize (faces only where materials share vertices)
#include "mesh/meshes/dmesh.h"                  // CDMesh ("dmesh"): skinned by a bone source (IMeshBoneSource), the dmesh
//   record (a refused record: "%s: syntax error line %d"), ReduceInfluences, BindSkeleton (a missing bone: an Error,
//   0, skinned without it), Deform, traces of the skinned triangles or box, Clone
#include "mesh/meshes/mesh_record.h"            // CMeshRecordReader, material blocks, tags, MaterialShaderPath: the
//   record limits (255 materials, tags to 65535, 65536 vertices, indices below the vertex count)
#include "mesh/base/normal_pack.h"               // PackUnitNormal16, UnpackUnitNormal16: the collision normals
#include "mesh/render_atom.h"                    // CRenderAtom, CRenderAtomRequest, CRElement: records only
#include "platform/collkit/collkit_tests.h"      // TriBoxOverlap, PlaneBoxOverlap (the collision kit's, shared)

// D3DX optimisation of meshes and arrays, and mesh merge.
#include "mesh/tools/dxmesh_utils.h"             // DxMeshFromBuffers/CMesh, DxOptimizeMesh/CMesh/Buffers/BuffersRemap
//   (0 or null without a Direct3D device; tags follow their faces)
#include "mesh/tools/mesh_merge.h"               // CMeshMerge(Impl)::Merge, VertexWeldHash, VerticesWeldEqual,
//   MeshForEachTriangle over an IMeshPartSource

// Mesh tools: welds, adjacency, islands, shadow edges, tangent frames. Results are vectors the caller owns.
#include "mesh/tools/mesh_tools.h"               // CMeshTools: SetMesh (0 for an index past the vertices),
//   WeldPositions, WeldVertices, WeldIndices16/32, WeldTriangleSubset16 (numbered by bucket, not first use),
//   BuildWeldedAdjacency, GetConnectedTriangles, BuildShadowEdges, ComputeTangentFrames,
//   PackTangentFramesQuat16/8
#include "mesh/tools/triangle_adjacency.h"       // BuildTriangleAdjacency16/32 (-1 across an open edge),
                                                  //   SplitTriangleIslands (0 for no indices)
#include "mesh/tools/array_pack2.h"              // CArrayPack2: fixed pool, 4096 buckets, AssignIndices order
#include "mesh/tools/weld_hash.h"                // PositionCellHash, NormalCellHash, TextureCellHash, EdgeKeyHash,
                                                  //   HashQuantizedVec3 (tenths of a unit)
#include "mesh/tools/unit_quantize.h"            // QuantizeUnit, DequantizeUnit: packed frame components (8 or 16 bits)

// Clipping and atlas pages.
#include "mesh/clip/poly_clipper.h"              // CPolyClipper: ClipTriangle, ClipPolygon (count 0 past 128 vertices)
#include "mesh/tiles/super_surface_tile_page.h"  // CSuperSurfaceTilePage: Init, Alloc (-1 when full), Free (refuses
                                                  //   a free tile), GetTilePos, GetUsedCount, GetFreeCount

// Occlusion culling: the hierarchical occlusion map on a small render target and the box test
// against its pyramid. The factories "vsd_HOM_DX" and "vsd_HOM" are registered with the core;
// nothing makes the map at start-up (CEngineCore::GetAuxObject stays null).
#include "mesh/occlusion/visibility_hom_dx.h"    // CVisibilityHOM_DX: Init (0 for a target that is not a square
//   power of two of at least 32), BeginOccluders .. EndOccluders, RenderOccluder (0 for another class),
//   Build, IsAABBVisible (t_aabb_query), the always-visible tests, DrawTarget, DrawStats, SaveTarget
#include "mesh/occlusion/occlusion_mesh.h"       // COcclusionMesh, COcclusionMeshHW (device buffers), t_occluder_state_cache
#include "mesh/occlusion/occluder_tri_set.h"     // COccluderTriSet: a mesh's attached occluder triangles for tools;
                                                  //   corners of triangles or indices outside the set are dropped
#include "mesh/occlusion/hom_tester.h"           // CHOMTester, t_hom_aabb_query, EncodeHOMDepth: anything not judged is visible
#include "mesh/occlusion/hom_pyramid.h"          // BuildHOMPyramid, HOMLevelCount, HOMLevelBytes
#include "mesh/occlusion/visibility_hom_sw.h"    // CVisibilityHOM_SW: "CONFIG\RENDERER\hom_vsd.script" and its two settings

// Subdivided draw meshes: one 16-bit index buffer cut into a tree of per-material ranges that
// visibility walks hand to the renderer; the result cache of their occlusion answers.
#include "mesh/subdiv/draw_subdiv.h"         // CMeshDrawSubdivImpl (MakeMeshDrawSubdiv): Build (0 past 16 bits),
//   Load (0 with the mesh cleared for counts or links outside their arrays) and its record writer,
//   GetVisibleElements(Occl|Filtered), RenderVisible (at most 1024 leaves a walk, no allocation), AddElements,
//   Visit, GetTriangles, RewriteIndices, CheckBoxes, CheckTriangles, the debug views and Dump; the index
//   holder, triangle source, vertex source and visitor interfaces
#include "mesh/subdiv/subdiv_indices.h"      // CMeshDrawSubdivAdaptor (MakeMeshDrawSubdivAdaptor: a managed device
                                              //   buffer, 0 without a device), CMeshDrawSubdivMemIndices
#include "mesh/subdiv/draw_tree_builder.h"   // CMeshDrawTreeBuilder: the collide tree builder over triangles
#include "mesh/subdiv/vis_filter.h"          // COcclQueryVisFilter, t_vis_key: the hardware filter the back end fills in
#include "mesh/subdiv/cache_table.h"         // CacheTable4096 (Find, Touch, Store, Remove, Clear; 4096 entries, never
                                              //   allocates, drops the least recently used), CacheTable4096Owner

// Light-map charts.
#include "mesh/lmap/mesh_lmap_patches.h"         // CMeshLMapPatches(Impl), CMeshLMapPatch(Impl): charts of texture set 0
//   (80 degrees, no folds), areas, stretch, SampleTexel (exact, else by the texel's area; 0 outside [0, 1]),
//   ExportLayout (TGA); a mesh that cannot be charted: an error line, no patches

// Lighting: harmonics, chunked device pages, the spot-light triangle collection and the interactions.
#include "mesh/lighting/spherical_harmonics.h"   // CSphericalHarmonics (4 x 9, masks, polynomial form), CSHSampler
//   (ProjectFunction 0 for a grid that is not the sample count), GetGlobalSHSampler (16 x 16, on first use)
#include "mesh/buffers/buffer_chunk_alloc.h"     // CVBChunkAlloc, CIBChunkAlloc: ranges in fixed-size device buffers
//   (0 with an error line past a chunk or for a refused buffer; Free 0, Lock null for an unknown chunk)
#include "mesh/lighting/light_geom_cd.h"         // CLightGeomCD: CollectTriangles (clipped, welded, world space),
//   CollectDrawRecords (0 when an output is full); a light that is not a spot: an error line, nothing collected
#include "mesh/lighting/light_geom_interaction_mgr.h"  // CLightGeomInteractionMgr(Impl), CLightGeomInteractionImpl,
//   t_relement, t_render_cache: one interaction per (light, node) handle pair, rebuilt after a move; a build
//   that does not fit one page fails with an error line and files nothing, and is not tried again until
//   the light or the node moves
#include "mesh/lighting/light_node_cd.h"         // CLightNodeCD: the light-versus-node interface (render backend)

// Bounding volumes.
#include "mesh/bvh/bounding_volume_aabb.h"       // CBoundingVolumeAABB over IBVObject (GetBox, GetValue): Query (any hit or
//   nearest), CollectCrossed, Build (0 with the arrays kept when a 16-bit field would overflow); SphereInFrustum
