// Mesh merge: several meshes, each with its placement, become one new mesh in
// one vertex format and one space. Vertices within the weld tolerances are
// welded (numbered in order of first use), triangles are grouped by shader so
// that each shader's triangles form one material with one contiguous index
// range, and the result is ordered for the vertex cache and gets its
// collision model. The grouping sorts stably by the shaders' 32-bit handles,
// so two merges of the same inputs give the same mesh (and the same saved
// record). CMeshMergeImpl keeps nothing between calls; the caller owns the
// mesh it returns.
//
// MeshForEachTriangle feeds every triangle of an animated object's mesh parts
// (mesh_imports.h: IMeshPartSource) with the part's world matrix to a sink.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"

#include <cstdint>

class CMesh;
class IMeshPartSource;

// The caller's maker of the output mesh.
class CMeshCreator : public CBaseObject {
public:
    // A new, empty mesh the caller of Merge will own, or null.
    virtual CMesh* CreateMesh() = 0;
};

class CMeshMerge : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // One input: the mesh and the matrix that places it (row-major, translation in 3, 7, 11).
    struct t_input {
        CMesh* mesh = nullptr;
        Matrix44 matrix;
    };
    // The merged mesh, or null: more vertices in total than max_vertices or than kMesh16BitMaxVertices (no
    // message), no vertices or triangles ("%s: no input geometry"), a creator without a mesh or
    // refused allocations. Only 16-bit output: use_32bit set is a programming error.
    virtual CMesh* Merge(const t_input* begin, const t_input* end, int use_32bit, uint32_t format,
                         CMeshCreator* creator, int max_vertices) = 0;
};

class CMeshMergeImpl : public CMeshMerge {
    CV_DECLARE_RTTI()

public:
    CMesh* Merge(const t_input* begin, const t_input* end, int use_32bit, uint32_t format, CMeshCreator* creator,
                 int max_vertices) override;
};

// The weld hash of a vertex of the format: 0 without a position, else HashQuantizedVec3 of the
// position (cells of a tenth of a unit; huge coordinates and NaN share the last cell).
uint32_t VertexWeldHash(const void* vertex, uint32_t format);
// Position components within 0.001, normal components within 0.0001, texture sets 0 and 1
// within 0.001 (each when the format has it); other elements do not count → 1 or 0.
int VerticesWeldEqual(const void* a, const void* b, uint32_t format);

// Receives the triangles of MeshForEachTriangle.
class CMeshTriangleSink {
public:
    virtual ~CMeshTriangleSink() = default;
    virtual void BeginMesh(CMesh* mesh, const Matrix44& world, uint32_t format) = 0;
    virtual void EndMesh(CMesh* mesh, const Matrix44& world) = 0;
    // The triangle's three indices and pointers to its three untransformed vertices.
    virtual void Triangle(CMesh* mesh, int triangle, const int32_t indices[3], const void* const vertices[3],
                          const Matrix44& world) = 0;
};

// Makes the source's bone matrices current, then for each part with a mesh: world = W x node x
// local (W the given matrix, identity for null), BeginMesh, every triangle in index order,
// EndMesh. A part whose mesh refuses its lock is left out → 1.
int MeshForEachTriangle(const Matrix44* world, IMeshPartSource* source, CMeshTriangleSink* sink);
