// Raster state: Direct3D render states to GL values, and the cache that sets
// only what changed.
#include "platform/d3d9/d3d9_raster_state.h"

#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_texture.h"
#include "platform/d3d9/d3d_format.h"

namespace {

GLenum StencilOpToGL(DWORD op)
{
    // Indexed by the D3DSTENCILOP value, 1 (keep) to 8 (wrapping decrement). Direct3D has no
    // operation 0, so that entry keeps too. The saturating operations 4 and 5 are GL_INCR and
    // GL_DECR, which clamp; 7 and 8 are the wrapping pair.
    static const GLenum kOps[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                  GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    // A value past the table keeps the stencil rather than reading out of bounds.
    return op < 9 ? kOps[op] : GL_KEEP;
}

GLenum FillModeToGL(DWORD mode)
{
    // Any value other than point or wireframe fills.
    return mode == D3DFILL_POINT ? GL_POINT : mode == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
}

bool ReadsDestinationAlpha(DWORD blend)
{
    // D3DBLEND_SRCALPHASAT belongs here because its factor is min(source alpha, 1 - destination
    // alpha).
    return blend == D3DBLEND_DESTALPHA || blend == D3DBLEND_INVDESTALPHA || blend == D3DBLEND_SRCALPHASAT;
}

// Whether render target 0's format stores alpha.
bool TargetHasAlpha(const CD3DStateModel& state)
{
    const IDirect3DSurface9* target = state.render_targets[0];
    const t_d3d_format_info* info = target ? D3DFormatInfo(target->Desc().format) : nullptr;
    // With no target bound, or no information on its format, alpha counts as stored.
    return !info || info->alpha_bits > 0;
}

void SetEnabled(GLenum capability, bool enable)
{
    if (enable)
        glEnable(capability);
    else
        glDisable(capability);
}

}  // namespace

// Works only from its arguments and makes no GL call. A group that is switched off keeps its
// initial values, so two states that differ only in settings without effect compare equal in
// CD3DRasterCache::Apply and cost no GL calls.
t_gl_raster_state D3DRasterState(const CD3DStateModel& state, DWORD clip_planes)
{
    const DWORD* rs = state.render;
    t_gl_raster_state gl = {};
    const D3DVIEWPORT9& vp = state.viewport;
    gl.view = {GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height), vp.MinZ, vp.MaxZ};
    // Direct3D gives edges, GL wants a size: left 10 and right 110 become x 10 and width 100.
    if (rs[D3DRS_SCISSORTESTENABLE])
        gl.scissor = {true, state.scissor.left, state.scissor.top, state.scissor.right - state.scissor.left,
                      state.scissor.bottom - state.scissor.top};
    // Without a depth surface the test is off whatever the render state says; any ZENABLE value
    // but D3DZB_FALSE turns it on.
    gl.depth.enable = rs[D3DRS_ZENABLE] != D3DZB_FALSE && state.depth_stencil;
    gl.depth.write = gl.depth.enable && rs[D3DRS_ZWRITEENABLE];
    if (gl.depth.enable)
        gl.depth.func = D3DCompareToGL(rs[D3DRS_ZFUNC]);

    // Stencil: GL's front faces are Direct3D's clockwise ones; the counter-clockwise
    // states apply to the others in two-sided mode.
    if (rs[D3DRS_STENCILENABLE] && state.depth_stencil) {
        t_gl_raster_state::t_stencil& s = gl.stencil;
        const bool two_sided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        s.enable = true;
        // Reference and masks are cut to 8 bits: a reference of 0x1FF becomes 0xFF.
        s.ref = GLint(rs[D3DRS_STENCILREF] & 0xFF);
        s.mask = rs[D3DRS_STENCILMASK] & 0xFF;
        s.write_mask = rs[D3DRS_STENCILWRITEMASK] & 0xFF;
        s.func[0] = D3DCompareToGL(rs[D3DRS_STENCILFUNC]);
        s.fail[0] = StencilOpToGL(rs[D3DRS_STENCILFAIL]);
        s.zfail[0] = StencilOpToGL(rs[D3DRS_STENCILZFAIL]);
        s.pass[0] = StencilOpToGL(rs[D3DRS_STENCILPASS]);
        // In one-sided mode the back face copies the front, since Apply always sets both faces.
        s.func[1] = two_sided ? D3DCompareToGL(rs[D3DRS_CCW_STENCILFUNC]) : s.func[0];
        s.fail[1] = two_sided ? StencilOpToGL(rs[D3DRS_CCW_STENCILFAIL]) : s.fail[0];
        s.zfail[1] = two_sided ? StencilOpToGL(rs[D3DRS_CCW_STENCILZFAIL]) : s.zfail[0];
        s.pass[1] = two_sided ? StencilOpToGL(rs[D3DRS_CCW_STENCILPASS]) : s.pass[0];
    }

    gl.faces.cull = D3DCullToGL(rs[D3DRS_CULLMODE], &gl.faces.cull_face);
    // Cleared so that a leftover face does not make two states without culling differ.
    if (!gl.faces.cull)
        gl.faces.cull_face = 0;
    gl.faces.polygon_mode = FillModeToGL(rs[D3DRS_FILLMODE]);

    D3DBlendState(state, &gl.blend);
    gl.color_masks[0] = rs[D3DRS_COLORWRITEENABLE];
    gl.color_masks[1] = rs[D3DRS_COLORWRITEENABLE1];
    gl.color_masks[2] = rs[D3DRS_COLORWRITEENABLE2];
    gl.color_masks[3] = rs[D3DRS_COLORWRITEENABLE3];
    // Drops bits beyond the last clip plane; a count of 6 would give the mask 0x3F.
    gl.clip_planes = clip_planes & ((1u << kD3DClipPlaneCount) - 1);
    return gl;
}

// Overwrites all of `blend`; with blending off it stays at its initial values.
void D3DBlendState(const CD3DStateModel& state, t_gl_raster_state::t_blend* blend)
{
    const DWORD* rs = state.render;
    *blend = {};
    // Without separate alpha blending the colour factors and operation serve alpha too.
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        t_gl_raster_state::t_blend& b = *blend;
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
        b.enable = true;
        const DWORD src = rs[D3DRS_SRCBLEND], dest = rs[D3DRS_DESTBLEND];
        const DWORD src_alpha = separate ? rs[D3DRS_SRCBLENDALPHA] : src;
        const DWORD dest_alpha = separate ? rs[D3DRS_DESTBLENDALPHA] : dest;
        // True unless some factor reads destination alpha and the target stores none. The target's
        // format is looked up only when a factor depends on it, so other blends translate alike
        // for every target.
        const bool alpha = !(ReadsDestinationAlpha(src) || ReadsDestinationAlpha(dest) ||
                             ReadsDestinationAlpha(src_alpha) || ReadsDestinationAlpha(dest_alpha)) ||
                           TargetHasAlpha(state);
        D3DBlendPairToGL(src, dest, alpha, &b.src, &b.dest);
        D3DBlendPairToGL(src_alpha, dest_alpha, alpha, &b.src_alpha, &b.dest_alpha);
        b.op = D3DBlendOpToGL(rs[D3DRS_BLENDOP]);
        b.op_alpha = separate ? D3DBlendOpToGL(rs[D3DRS_BLENDOPALPHA]) : b.op;
        D3DColorToFloats(rs[D3DRS_BLENDFACTOR], b.color);
    }
}

// Compares group by group with what was last applied and sends only the groups that differ; while
// m_valid is false it sends them all. `old` refers to m_applied itself, so that must not be
// overwritten before the last comparison.
void CD3DRasterCache::Apply(const t_gl_raster_state& wanted)
{
    const bool all = !m_valid;
    const t_gl_raster_state& old = m_applied;
    if (all || wanted.view != old.view) {
        glViewport(wanted.view.x, wanted.view.y, wanted.view.width, wanted.view.height);
        glDepthRange(wanted.view.min_z, wanted.view.max_z);
    }
    if (all || wanted.scissor != old.scissor) {
        SetEnabled(GL_SCISSOR_TEST, wanted.scissor.enable);
        // The rectangle can wait while the test is off: enabling it later makes the group differ,
        // which sends the rectangle then.
        if (wanted.scissor.enable)
            glScissor(wanted.scissor.x, wanted.scissor.y, wanted.scissor.width, wanted.scissor.height);
    }
    if (all || wanted.depth != old.depth) {
        SetEnabled(GL_DEPTH_TEST, wanted.depth.enable);
        if (wanted.depth.enable)
            glDepthFunc(wanted.depth.func);
        // Set even with the test off, because the depth mask also governs glClear.
        glDepthMask(wanted.depth.write ? GL_TRUE : GL_FALSE);
    }
    if (all || wanted.stencil != old.stencil) {
        const t_gl_raster_state::t_stencil& s = wanted.stencil;
        SetEnabled(GL_STENCIL_TEST, s.enable);
        if (s.enable) {
            const GLenum faces[2] = {GL_FRONT, GL_BACK};
            for (int i = 0; i < 2; ++i) {
                glStencilFuncSeparate(faces[i], s.func[i], s.ref, s.mask);
                glStencilOpSeparate(faces[i], s.fail[i], s.zfail[i], s.pass[i]);
            }
            // Serves both faces, as glStencilMask is not per face.
            glStencilMask(s.write_mask);
        }
    }
    if (all || wanted.faces != old.faces) {
        SetEnabled(GL_CULL_FACE, wanted.faces.cull);
        if (wanted.faces.cull) {
            glFrontFace(GL_CCW);
            glCullFace(wanted.faces.cull_face);
        }
        glPolygonMode(GL_FRONT_AND_BACK, wanted.faces.polygon_mode);
    }
    // Must run before m_applied is replaced, as SetBlend reads the old enable flag from it.
    SetBlend(wanted.blend, all);
    for (GLuint target = 0; target < kD3DRenderTargetCount; ++target) {
        const DWORD mask = wanted.color_masks[target];
        // Bits 0 to 3 are red, green, blue and alpha: a mask of 0x7 writes colour and leaves alpha
        // alone.
        if (all || mask != old.color_masks[target])
            glColorMaski(target, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    }
    for (UINT i = 0; i < kD3DClipPlaneCount; ++i)
        if (all || ((wanted.clip_planes ^ old.clip_planes) >> i & 1))
            SetEnabled(GL_CLIP_DISTANCE0 + i, wanted.clip_planes >> i & 1);
    m_applied = wanted;
    m_valid = true;
}

// Changes blending alone and records it, so the next Apply compares against it. It passes `all` as
// false, and so relies on the cache matching what GL holds.
void CD3DRasterCache::ApplyBlend(const t_gl_raster_state::t_blend& wanted)
{
    SetBlend(wanted, false);
    m_applied.blend = wanted;
}

void CD3DRasterCache::SetBlend(const t_gl_raster_state::t_blend& b, bool all)
{
    // GL keeps the blend factors while blending is off: switching it on again sets only what differs.
    if (all)
        m_blend_factors.enable = false;  // what GL holds is not known
    if (all || b.enable != m_applied.blend.enable)
        SetEnabled(GL_BLEND, b.enable);
    // m_blend_factors is only ever stored with enable true, so clearing that flag above forces a
    // mismatch here. Blend A, then off, then A again costs one glEnable and no factor calls; blend
    // B after the pause sends its factors.
    if (b.enable && b != m_blend_factors) {
        glBlendFuncSeparate(b.src, b.dest, b.src_alpha, b.dest_alpha);
        glBlendEquationSeparate(b.op, b.op_alpha);
        glBlendColor(b.color[0], b.color[1], b.color[2], b.color[3]);
        m_blend_factors = b;
    }
}
