// The renderer's light-map effect: baking and combining light maps.
//
// T_LMAP_SUN_CSM and T_LMAP_SUN_CSM_SOFT give the sun's visibility through
// its cascades (csm_shadow.fxh); every other technique draws flat for now:
// the frame passes that use them give them their shading.

shared float4x4 World;
shared float4x4 View;
shared float4x4 Proj;
shared float4x4 ViewProj;
shared float4 LightPlane;
float4 FlatColor = float4(1, 1, 1, 1);
// The sun's cascades: the atlas on stage 3, the projector texture on stage 4 (the material pass's
// stages).
#define CSM_ATLAS_REGISTER s3
#define CSM_PROJECTOR_REGISTER s4
#include "DATA\HLSL10\csm_shadow.fxh"

float4 VS_Flat(float4 position : POSITION) : POSITION
{
    return mul(mul(position, World), ViewProj);
}

float4 PS_Flat() : COLOR0
{
    return FlatColor;
}

struct t_sun_csm_vertex {
    float4 position : POSITION;
    float3 world_position : TEXCOORD0;
};

t_sun_csm_vertex VS_SunCSM(float4 position : POSITION)
{
    t_sun_csm_vertex output;
    float4 world = mul(position, World);
    output.position = mul(world, ViewProj);
    output.world_position = world.xyz;
    return output;
}

// The sun's visibility: white where the point sees the sun, black in a cascade's shadow.
float4 PS_SunCSM(float3 world_position : TEXCOORD0) : COLOR0
{
    return float4(SunShadow(world_position).xxx, 1.0);
}

technique T_LMAP
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT0_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT1_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT2_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT3_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT4_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_AMBIENT_SKY
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_AMBIENT_SKY_TRANSPARENT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}

technique T_LMAP_SUN_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunCSM();
        PixelShader = compile ps_3_0 PS_SunCSM();
    }
}

technique T_LMAP_SUN_CSM_SOFT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunCSM();
        PixelShader = compile ps_3_0 PS_SunCSM();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_INVALID
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_ALPHA_BLENDED
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}

technique T_LMAP_TRANSPARENT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}

technique T_DLIGHT_FILL_COLOR
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DLIGHT_FILL_POS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}
