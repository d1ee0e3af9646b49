// The renderer's light-map effect: baking and combining light maps.
//
// The light buffer's passes: T_LMAP_AMBIENT_SKY writes an element's indirect
// light (its light map on stage 1, second coordinate set, times
// IndirectLightingScale, which carries an eighth of the range) into the light
// buffer; the _TRANSPARENT form takes the alpha of the material's texture on
// stage 0 for the alpha test. The material pass (T_LMAP_COMBINE_*) draws the
// element's diffuse texture (stage 0, first set) times its vertex colour times
// the light buffer (stage 1) sampled where the pixel lies on the screen, half a
// texel in (LightBuffer_UV_offs). The cascade, soft-shadow and material-map
// words select the same shading until their samplers are bound.
// T_LMAP_SUN_CSM and T_LMAP_SUN_CSM_SOFT give the sun's visibility through
// its cascades (csm_shadow.fxh); every other technique draws flat.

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

float IndirectLightingScale = 0.125;
float2 LightBuffer_UV_offs = float2(0, 0);

sampler2D DiffuseMap : register(s0);
sampler2D LightMap : register(s1);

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

struct t_lmap_vertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float2 lmap_uv : TEXCOORD1;
    float4 screen : TEXCOORD2;
};

struct t_lmap_pixel {
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float2 lmap_uv : TEXCOORD1;
    float4 screen : TEXCOORD2;
};

t_lmap_vertex VS_LightMap(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0,
                          float2 lmap_uv : TEXCOORD1)
{
    t_lmap_vertex output;
    output.position = mul(mul(position, World), ViewProj);
    output.colour = colour;
    output.uv = uv;
    output.lmap_uv = lmap_uv;
    output.screen = output.position;
    return output;
}

float4 PS_AmbientSky(t_lmap_pixel input, uniform bool alpha_tested) : COLOR0
{
    float3 light = tex2D(LightMap, input.lmap_uv).rgb * (8.0 * IndirectLightingScale);
    float alpha = alpha_tested ? tex2D(DiffuseMap, input.uv).a * input.colour.a : 1.0;
    return float4(saturate(light), alpha);
}

float4 PS_Combine(t_lmap_pixel input) : COLOR0
{
    float2 screen = input.screen.xy / input.screen.w;
    float2 at = float2(0.5 * screen.x + 0.5, 0.5 - 0.5 * screen.y) + LightBuffer_UV_offs;
    float4 diffuse = tex2D(DiffuseMap, input.uv) * input.colour;
    return float4(diffuse.rgb * tex2D(LightMap, at).rgb, diffuse.a);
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
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_AmbientSky(false);
    }
}

technique T_LMAP_AMBIENT_SKY_TRANSPARENT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_AmbientSky(true);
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
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_LightMap();
        PixelShader = compile ps_3_0 PS_Combine();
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
