// CAtomChangeCache: re-binds geometry, World and stage textures only on change.
#include "rbackend/renderer/atom_change_cache.h"

#include "mesh/render_atom.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"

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
    bool changed = false;
    if (atom.vb != m_vb) {
        m_vb = atom.vb;
        m_device->SetStreamSource(0, atom.vb);
        changed = true;
    }
    if (atom.ib != m_ib) {
        m_ib = atom.ib;
        m_device->SetIndices(atom.ib);
        changed = true;
    }
    const uint32_t decl = m_device->GetVertexDecl(atom.vertex_format);
    if (decl != m_decl) {
        m_decl = decl;
        m_device->SetVertexDeclaration(decl);
        changed = true;
    }
    return changed;
}

bool CAtomChangeCache::SetWorld(CShader* effect, FxHandle world, const CRenderAtom& atom)
{
    if (atom.serial == m_serial)
        return false;
    m_serial = atom.serial;
    if (effect && world)
        effect->SetMatrix(world, CompleteWorldMatrix(atom.world));
    return true;
}

bool CAtomChangeCache::BindTexture(int stage, TexHandle texture)
{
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
