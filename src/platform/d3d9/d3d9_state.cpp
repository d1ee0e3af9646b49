// Direct3D's default state values.
#include "platform/d3d9/d3d9_state.h"

namespace {

D3DMATRIX Identity()
{
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

}  // namespace

void CD3DStateModel::SetDefaults(bool automatic_depth)
{
    for (DWORD& value : render)
        value = 0;
    render[D3DRS_ZENABLE] = automatic_depth ? D3DZB_TRUE : D3DZB_FALSE;
    render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    render[D3DRS_ZWRITEENABLE] = 1;
    render[D3DRS_LASTPIXEL] = 1;
    render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    render[D3DRS_CULLMODE] = D3DCULL_CCW;
    render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    render[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    render[D3DRS_FOGEND] = D3DFloatState(1.0f);
    render[D3DRS_FOGDENSITY] = D3DFloatState(1.0f);
    render[D3DRS_STENCILFAIL] = 1;  // D3DSTENCILOP_KEEP
    render[D3DRS_STENCILZFAIL] = 1;
    render[D3DRS_STENCILPASS] = 1;
    render[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    render[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    render[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    render[D3DRS_CLIPPING] = 1;
    render[D3DRS_LIGHTING] = 1;
    render[D3DRS_COLORVERTEX] = 1;
    render[D3DRS_LOCALVIEWER] = 1;
    render[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    render[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    render[D3DRS_POINTSIZE] = D3DFloatState(1.0f);
    render[D3DRS_POINTSIZE_MIN] = D3DFloatState(1.0f);
    render[D3DRS_POINTSIZE_MAX] = D3DFloatState(64.0f);
    render[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    render[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    render[D3DRS_COLORWRITEENABLE] = 0xF;
    render[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    render[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    render[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    render[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    for (auto& values : sampler) {
        for (DWORD& value : values)
            value = 0;
        values[D3DSAMP_ADDRESSU] = values[D3DSAMP_ADDRESSV] = values[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        values[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        values[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        values[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        values[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (UINT i = 0; i < kD3DStageCount; ++i) {
        DWORD* values = stage[i];
        for (UINT s = 0; s < kD3DStageStateCount; ++s)
            values[s] = 0;
        values[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        values[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        values[D3DTSS_COLORARG1] = values[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        values[D3DTSS_COLORARG2] = values[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        values[D3DTSS_COLORARG0] = values[D3DTSS_ALPHAARG0] = values[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        values[D3DTSS_TEXCOORDINDEX] = i;
        texture_transform[i] = Identity();
    }
    world = view = projection = Identity();
    fvf = 0;
    for (auto& texture : textures)
        texture = nullptr;
    stream0 = {};
    indices = nullptr;
    framebuffer_dirty = true;
}
