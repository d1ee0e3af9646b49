// CAtomChangeCache: re-binds geometry, World and stage textures only on change.
#include "rbackend/renderer/atom_change_cache.h"

#include "mesh/render_atom.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"

// SetIdentity leaves elements 12 to 15 as 0, 0, 0, 1 and the loop overwrites 0 to 11 with the
// three given rows, so just the last row survives from the identity.
Matrix44 CompleteWorldMatrix(const float world[12])
{
    Matrix44 matrix;
    matrix.SetIdentity();
    for (int i = 0; i < 12; ++i)
        matrix.m[i] = world[i];
    return matrix;
}

bool CAtomChangeCache::BindGeometry(const CRenderAtom& atom)
{
    return BindBuffers(atom.vb, atom.ib, atom.vertex_format);
}

bool CAtomChangeCache::BindBuffers(t_vb_record* vb, t_ib_record* ib, uint32_t vertex_format)
{
    bool changed = false;
    if (vb != m_vb) {
        m_vb = vb;
        m_device->SetStreamSource(0, vb);
        changed = true;
    }
    if (ib != m_ib) {
        m_ib = ib;
        m_device->SetIndices(ib);
        changed = true;
    }
    // BindDeclaration stands on the left of the || so that it runs even when a buffer has already
    // changed; the other way round, a new vertex format would be skipped.
    return BindDeclaration(m_device->GetVertexDecl(vertex_format)) || changed;
}

bool CAtomChangeCache::BindDeclaration(uint32_t decl)
{
    if (decl == m_decl)
        return false;
    m_decl = decl;
    m_device->SetVertexDeclaration(decl);
    return true;
}

bool CAtomChangeCache::SetWorld(CShader* effect, FxHandle world, const CRenderAtom& atom)
{
    return SetWorldRows(effect, world, atom.world, atom.serial);
}

// The serial stands in for the matrix: rows that changed under an unchanged serial are not sent.
bool CAtomChangeCache::SetWorldRows(CShader* effect, FxHandle world, const float rows[12], int32_t serial)
{
    if (serial == m_serial)
        return false;
    m_serial = serial;
    if (effect && world)
        effect->SetMatrix(world, CompleteWorldMatrix(rows));
    return true;
}

bool CAtomChangeCache::BindTexture(int stage, TexHandle texture)
{
    // Handle 0 is a valid request, to unbind, and equals the array's initial value. The known flag
    // makes the first call on a stage reach the device even for 0.
    if (stage < 0 || stage >= kStages || (m_texture_known[stage] && m_textures[stage] == texture))
        return false;
    m_texture_known[stage] = true;
    m_textures[stage] = texture;
    m_device->SetTexture(stage, texture ? m_device->GetCachedBitmap(texture) : nullptr);
    return true;
}

bool CAtomChangeCache::ChangeShader(CShader* shader)
{
    if (shader == m_shader)
        return false;
    m_shader = shader;
    return true;
}
