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
