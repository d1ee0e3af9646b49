// Light-map UV patches (charts): a mesh's surface cut into connected groups
// of triangles that share vertices in texture set 0, face roughly the same way
// (within 80 degrees across each edge) and do not fold over each other in
// texture space. For each patch the set keeps its triangles, its extent in
// texture and object space, its areas and stretch, and a small search mesh in
// the patch's normalised texture rectangle that answers which surface point
// and normal lie under a texel (SampleTexel). The set neither makes texture
// coordinates nor packs patches into pages.
//
// A mesh builds its set on the first CMesh::GetLMapUVPatches and keeps it;
// the set is built whole in its constructor and changes afterwards only in
// the payloads callers attach to triangles. Triangles of (nearly) zero
// texture area belong to no patch. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CMesh;
class CMeshLMapPatches;
class CMeshSysMem;
class CRendDevice;
class CShader;

class CMeshLMapPatch : public CBaseObject {
public:
    // What SampleTexel found under a texel.
    struct t_sample {
        Vec3 position;
        Vec3 normal;          // interpolated, not renormalised
        int mesh_triangle = -1;
        int patch_triangle = -1;
        float b1 = 0.0f, b2 = 0.0f;  // weights of the second and third corner
        int exact = 0;        // 1: the texel centre lies on the triangle; 0: only the texel's area
    };

    virtual CMeshLMapPatches* GetPatchSet() = 0;
    virtual int GetTriangleCount() = 0;
    // Per-triangle queries take the index within the patch.
    virtual void GetTriangleUVsD(int triangle, double uvs[6]) = 0;
    virtual void GetTriangleUVs(int triangle, float uvs[6]) = 0;
    virtual void GetTrianglePositions(int triangle, Vec3 positions[3]) = 0;
    virtual void GetTriangleNormals(int triangle, Vec3 normals[3]) = 0;
    // The mesh's own corner texture coordinates.
    virtual void GetTriangleMeshUVs(int triangle, float uvs[6]) = 0;
    // The neighbour mesh triangles across the three edges (-1 for an open edge).
    virtual void GetTriangleNeighbours(int triangle, int neighbours[3]) = 0;
    virtual CBaseObject* GetTrianglePayload(int triangle) = 0;
    // Takes ownership; a payload attached before is deleted.
    virtual void SetTrianglePayload(int triangle, CBaseObject* payload) = 0;
    virtual int GetMeshTriangle(int triangle) = 0;
    virtual int GetTriangleMaterialIndex(int triangle) = 0;
    // The shader of the triangle's material, or null.
    virtual CShader* GetTriangleMaterial(int triangle) = 0;
    virtual void GetUVBounds(float min[2], float max[2]) = 0;
    virtual void GetBounds(Vec3* min, Vec3* max) = 0;
    virtual float GetStretch() = 0;
    virtual double GetArea() = 0;
    virtual double GetUVArea() = 0;
    virtual double GetUVBoxArea() = 0;
    // The surface under the texel at (u, v) of size (texel_width, texel_height), all in the
    // patch's normalised texture rectangle → 1 with the sample; 0 outside [0, 1], without a
    // search mesh, or when the texel touches none of the patch's triangles.
    virtual int SampleTexel(float u, float v, float texel_width, float texel_height, t_sample* out) = 0;
    // uv0 + b1 (uv1 - uv0) + b2 (uv2 - uv0) of the triangle, minus the patch's texture minimum.
    virtual void TriangleToPatchUV(int triangle, float b1, float b2, float out[2]) = 0;
    // r, g, b and 1.
    virtual void GetDebugColour(float rgba[4]) = 0;
};

class CMeshLMapPatches : public CBaseObject {
public:
    virtual CMesh* GetMesh() = 0;
    virtual int GetPatchCount() = 0;
    virtual CMeshLMapPatch* GetPatch(int index) = 0;
    // Σ patch stretch x patch triangles / mesh triangles.
    virtual float GetStretch() = 0;
    // Deletes every attached payload.
    virtual void ReleaseTrianglePayloads() = 0;
    // Draws every patch's triangle edges in its colour (object space).
    virtual void DrawDebug(CRendDevice* device) = 0;
    // Writes the patches' texture layout (triangles filled in their colours over the mesh's
    // texture set 0) as a TGA file of the size → 1; 0 with an error line.
    virtual int ExportLayout(const char* path, int width, int height) = 0;
};

class CMeshLMapPatchesImpl;

class CMeshLMapPatchImpl : public CMeshLMapPatch {
public:
    // An empty patch of the set with a colour of random hue.
    explicit CMeshLMapPatchImpl(CMeshLMapPatchesImpl* set);
    ~CMeshLMapPatchImpl() override;

    CMeshLMapPatches* GetPatchSet() override;
    int GetTriangleCount() override { return int(m_triangles.size()); }
    void GetTriangleUVsD(int triangle, double uvs[6]) override;
    void GetTriangleUVs(int triangle, float uvs[6]) override;
    void GetTrianglePositions(int triangle, Vec3 positions[3]) override;
    void GetTriangleNormals(int triangle, Vec3 normals[3]) override;
    void GetTriangleMeshUVs(int triangle, float uvs[6]) override;
    void GetTriangleNeighbours(int triangle, int neighbours[3]) override;
    CBaseObject* GetTrianglePayload(int triangle) override;
    void SetTrianglePayload(int triangle, CBaseObject* payload) override;
    int GetMeshTriangle(int triangle) override { return m_triangles[size_t(triangle)]; }
    int GetTriangleMaterialIndex(int triangle) override;
    CShader* GetTriangleMaterial(int triangle) override;
    void GetUVBounds(float min[2], float max[2]) override;
    void GetBounds(Vec3* min, Vec3* max) override;
    float GetStretch() override { return m_stretch; }
    double GetArea() override { return m_area; }
    double GetUVArea() override { return m_uv_area; }
    double GetUVBoxArea() override { return m_uv_box_area; }
    int SampleTexel(float u, float v, float texel_width, float texel_height, t_sample* out) override;
    void TriangleToPatchUV(int triangle, float b1, float b2, float out[2]) override;
    void GetDebugColour(float rgba[4]) override;

    // The set's build: appends a mesh triangle; computes stretch, areas and bounds; builds the
    // search mesh.
    void AddTriangle(int mesh_triangle) { m_triangles.push_back(mesh_triangle); }
    void ComputeStretchAndBounds();
    void BuildSearchMesh();
    bool HasSearchMesh() const { return m_search != nullptr; }

private:
    // The patch triangle and weights under the texel's area, or false.
    bool AreaLookup(float u, float v, float w, float h, int* triangle, float* b1, float* b2);

    CMeshLMapPatchesImpl* m_set;
    float m_colour[3] = {};
    std::vector<int> m_triangles;  // mesh triangles, in the order they were added
    float m_uv_min[2] = {1e9f, 1e9f};
    float m_uv_max[2] = {-1e9f, -1e9f};
    float m_stretch = 0.0f;
    Vec3 m_min{1e9f, 1e9f, 1e9f};
    Vec3 m_max{-1e9f, -1e9f, -1e9f};
    double m_area = 0.0, m_uv_area = 0.0, m_uv_box_area = 0.0;
    std::unique_ptr<CMeshSysMem> m_search;
};

class CMeshLMapPatchesImpl : public CMeshLMapPatches {
public:
    static constexpr double kMinUVArea = 1.1102230246251565e-15;  // 5 x 2^-52

    // Builds every patch of the mesh; a mesh that cannot be locked or lacks positions, normals
    // or texture set 0 gets an error line and no patches.
    explicit CMeshLMapPatchesImpl(CMesh* mesh);
    ~CMeshLMapPatchesImpl() override;
    CMeshLMapPatchesImpl(const CMeshLMapPatchesImpl&) = delete;
    CMeshLMapPatchesImpl& operator=(const CMeshLMapPatchesImpl&) = delete;

    CMesh* GetMesh() override { return m_mesh; }
    int GetPatchCount() override { return int(m_patches.size()); }
    CMeshLMapPatch* GetPatch(int index) override { return m_patches[size_t(index)].get(); }
    float GetStretch() override { return m_stretch; }
    void ReleaseTrianglePayloads() override;
    void DrawDebug(CRendDevice* device) override;
    int ExportLayout(const char* path, int width, int height) override;

    // The (patch, index within it) of a mesh triangle; (-1, -1) for a rejected triangle.
    std::pair<int, int> FindTriangle(int mesh_triangle) const;

    // Per mesh triangle, for the patches.
    const float* WeldedVertex(int mesh_triangle, int corner) const;  // x, y, z, u, v
    const Vec3* CornerNormals(int mesh_triangle) const { return &m_normals[size_t(mesh_triangle) * 3]; }
    const float* MeshUVs(int mesh_triangle) const { return &m_mesh_uvs[size_t(mesh_triangle) * 6]; }
    const int32_t* Neighbours(int mesh_triangle) const { return &m_adjacency[size_t(mesh_triangle) * 3]; }
    std::unique_ptr<CBaseObject>& Payload(int mesh_triangle) { return m_payloads[size_t(mesh_triangle)]; }

private:
    // A triangle that takes part in the growth.
    struct t_record {
        int mesh_triangle = 0;
        Vec3 face_normal;
        double uv[3][2] = {};  // shrunk towards the centroid by 0.001
        bool assigned = false;
    };

    void Build();
    void Clear();
    // Grows the patch from the record, depth first with the neighbours in edge order.
    void Grow(CMeshLMapPatchImpl* patch, int record);
    bool MayJoin(const t_record& from, int neighbour_triangle) const;

    CMesh* m_mesh;
    std::vector<float> m_welded_vertices;  // 5 floats each
    std::vector<uint32_t> m_welded_indices;
    std::vector<int32_t> m_adjacency;
    std::vector<Vec3> m_normals;    // 3 per mesh triangle
    std::vector<float> m_mesh_uvs;  // 6 per mesh triangle
    std::vector<std::unique_ptr<CBaseObject>> m_payloads;
    std::vector<t_record> m_records;
    std::vector<int> m_record_of;  // mesh triangle → record, -1 when rejected
    std::vector<std::pair<int, int>> m_triangle_map;
    std::vector<std::unique_ptr<CMeshLMapPatchImpl>> m_patches;
    float m_stretch = 0.0f;
};
