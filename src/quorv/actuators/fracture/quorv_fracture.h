// CQuorvFracture (factory "QuorvFracure", spelt so): a geometry node of the physics plug-in that
// draws separately placed mesh pieces, such as the fragments of a broken object, one render atom
// each. It is built on the actuator mesh (whose buffers it leaves unused; its shader is the one
// the pieces draw with). AddPiece takes a piece whose buffers the caller made; AddTrianglePiece
// makes one from a triangle of actuator-mesh vertices (a broken glass pane keeps the shards that
// came to rest this way). A node made by the factory or loaded from a scene draws nothing and has
// empty bounds. The console reads "piece_count".
//
// Lifecycle: made empty by the factory; pieces added; Release (also the destructor's) drops the
// pieces with their buffers, then the mesh's own. Main thread only.
#pragma once

#include "quorv/actuators/actuator_mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

class CQuorvFracture : public CActuatorMesh {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "QuorvFracure";

    // One piece: its buffers (owned), counts, local box, the value its atom carries and its
    // placement (rows 0-2 of a row-major matrix, translation in 3, 7, 11).
    struct t_piece {
        std::unique_ptr<CVertexBuffer> vertexBuffer;
        std::unique_ptr<CIndexBuffer> indexBuffer;
        int32_t vertexCount = 0;
        Vec3 boxMin;
        Vec3 boxMax;
        int32_t atomValue = 0;
        int32_t indexCount = 0;
        float placement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    };

    explicit CQuorvFracture(CScene* scene, CRendDevice* device = nullptr);
    ~CQuorvFracture() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    // Takes the piece (its buffers with it) and marks the bounds dirty → its index.
    int32_t AddPiece(t_piece piece);
    // A piece of one triangle: its three vertices (actuator-mesh layout) into buffers of its own,
    // its box theirs, placed by rows 0-2 of the matrix → its index; -1 (with an Error) when the
    // device has no buffers for it.
    int32_t AddTrianglePiece(const CActuatorMesh::t_vertex* vertices, const Matrix44& placement);
    // No pieces: both corners zero → 0. Otherwise, when dirty, the box of every piece's box under
    // its placement, turned by the inverse of the node's rotation (its translation left out),
    // stored → 1; clean: the stored corners → 0.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // One atom per piece (the node, its shader, the piece's buffers, vertex and triangle counts,
    // its value as the atom's part, its placement, a running serial) → 1; 0 when the request
    // cannot take them all (none written then).
    int GetRenderAtoms(CRenderAtomRequest* request) override;
    // The pieces and their buffers, then the mesh's Release.
    void Release();

    int32_t GetPieceCount() const { return m_piece_count; }
    const t_piece& GetPiece(int32_t index) const { return m_pieces[size_t(index)]; }

private:
    std::vector<t_piece> m_pieces;
    int32_t m_piece_count = 0;  // the pieces' number, for the console
    Vec3 m_boundsMin, m_boundsMax;
    int32_t m_boundsDirty = 1;
};
