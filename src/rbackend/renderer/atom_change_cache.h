// CAtomChangeCache: what one pass last bound (vertex buffer, index buffer,
// vertex declaration, shader, world-matrix serial, texture per stage), so
// that a run of atoms re-binds a value only when it differs. World is
// re-sent when the atom's transform serial changes; matrices are not
// compared. A cache lives for one pass and starts with nothing bound
// (serial 0, which no producer stamps). Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "render/render_types.h"

#include <cstdint>

class CRendDevice;
class CShader;
struct CRenderAtom;

class CAtomChangeCache {
public:
    static constexpr int kStages = 16;

    explicit CAtomChangeCache(CRendDevice* device) : m_device(device) {}

    // Binds the atom's vertex buffer (stream 0), index buffer and the declaration of its vertex
    // format (GetVertexDecl) where they differ from the last → whether any was bound.
    bool BindGeometry(const CRenderAtom& atom);
    // The same for the buffers and the vertex format given.
    bool BindBuffers(t_vb_record* vb, t_ib_record* ib, uint32_t vertex_format);
    // The device vertex declaration alone, where it differs → whether it was bound.
    bool BindDeclaration(uint32_t decl);
    // Sets the effect's World parameter from the atom's matrix (completed with 0, 0, 0, 1) when
    // its serial differs from the last → whether it was set. A null handle sets nothing but still
    // records the serial.
    bool SetWorld(CShader* effect, FxHandle world, const CRenderAtom& atom);
    // The same for the 3 x 4 world rows and the serial given.
    bool SetWorldRows(CShader* effect, FxHandle world, const float rows[12], int32_t serial);
    // Binds the texture of the handle (0: none) on the stage when it differs → whether it was bound.
    bool BindTexture(int stage, TexHandle texture);
    // Records the shader → whether it differs from the last one.
    bool ChangeShader(CShader* shader);

private:
    CRendDevice* m_device;
    const void* m_vb = nullptr;
    const void* m_ib = nullptr;
    uint32_t m_decl = 0;
    CShader* m_shader = nullptr;
    int32_t m_serial = 0;
    TexHandle m_textures[kStages] = {};
    bool m_texture_known[kStages] = {};
};

// The engine's 3 x 4 world rows completed with the row (0, 0, 0, 1).
Matrix44 CompleteWorldMatrix(const float world[12]);
