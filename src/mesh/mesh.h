// What the mesh library offers the engine: the vertex and topology helpers
// that every mesh record, collision model, light-map chart and shadow-edge
// list goes through, the clipper of the occlusion test and the tile pages of
// the shadow-map atlas.
//
// Lifecycle: nothing here starts or stops. The functions are plain and keep
// no state; CMeshTools, CPolyClipper and CSuperSurfaceTilePage live on their
// user's stack or inside their user for one job or one atlas. Main thread
// only. Bad input from files (vertex formats, tokens, indices) gets 0 and an
// error line, never a write past the caller's memory.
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

// Mesh tools: welds, adjacency, islands, shadow edges, tangent frames. Results are vectors the caller owns.
#include "mesh/tools/mesh_tools.h"               // CMeshTools: SetMesh (0 for an index past the vertices),
//   WeldPositions, WeldVertices, WeldIndices16/32, WeldTriangleSubset16 (numbered by bucket, not first use),
//   BuildWeldedAdjacency, GetConnectedTriangles, BuildShadowEdges, ComputeTangentFrames,
//   PackTangentFramesQuat16/8
#include "mesh/tools/triangle_adjacency.h"       // BuildTriangleAdjacency16/32 (-1 across an open edge),
                                                  //   SplitTriangleIslands (0 for no indices)
#include "mesh/tools/array_pack2.h"              // CArrayPack2: fixed pool, 4096 buckets, AssignIndices order
#include "mesh/tools/weld_hash.h"                // PositionCellHash, NormalCellHash, TextureCellHash, EdgeKeyHash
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
#include "mesh/occlusion/hom_tester.h"           // CHOMTester, t_hom_aabb_query, EncodeHOMDepth: anything not judged is visible
#include "mesh/occlusion/hom_pyramid.h"          // BuildHOMPyramid, HOMLevelCount, HOMLevelBytes
#include "mesh/occlusion/visibility_hom_sw.h"    // CVisibilityHOM_SW: "CONFIG\RENDERER\hom_vsd.script" and its two settings

// Bounding volumes.
#include "mesh/bvh/bounding_volume_aabb.h"       // CBoundingVolumeAABB over IBVObject (GetBox, GetValue): Query (any hit or
//   nearest), CollectCrossed, Build (0 with the arrays kept when a 16-bit field would overflow); SphereInFrustum
