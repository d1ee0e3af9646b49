// The renderer's main effect: the scene techniques and the particles.
//
// The forward techniques of dynamically lit atoms (T_DLIGHT_S<s>_P<p>_*)
// light by the ambient spherical harmonics of SH_Lighting, the sun (when the
// flag after the harmonics is set), up to 4 point lights (P4) and s spot
// lights (0-3) of the object's light batch, times the vertex colour (white
// without one) and, while BaseMapWeight is 1, the colour and alpha of the
// material's base texture (the alpha is what a blended material blends by).
// The sun is shadowed by its cascades (csm_shadow.fxh); with the shadow words
// HARD_SHADOWS and SOFT_SHADOWS the spot lights also pass their shadow maps
// (stages 6-8); the material-map word selects the same shading until its
// sampler is bound. The water's reflection draws with the same light, ambient
// and sun only (T_OUTDOOR_SIMPLE*). The sky technique draws the dome on the far
// plane, the particle technique textured, coloured billboards; the water
// technique mixes its reflection and the scene behind it; every other
// technique draws flat for now: the frame passes that use them give them their
// shading.

// The standard parameters of the renderer's effects: the frame passes set them
// by handle. Those that several effects read are shared, so one value serves all.
// A shader's constants take registers in this order up to the last one it reads, and the
// driver copies all of those whenever one changes: what the lit atoms' shaders read comes
// first (the matrices of their vertex shader, then those of their pixel shaders), and the
// blocks hold their floats four to a register.
shared float4x4 World;
shared float4x4 ViewProj;
// The ambient light (nine floats a channel) and the sun's flag.
struct t_sh_lighting {
    float4 coefficients[9];
    float sun;
};
shared t_sh_lighting SH_Lighting;
shared float4 LightDir;
shared float4 SunColor;
shared float TwoSidedLighting;
// 1 while the atom's material has a base texture (bound on stage 0 by the forward pass): its
// colour and alpha modulate the lit colour; 0 draws white.
shared float BaseMapWeight;
shared float4 PointLights[15];
shared float4 SpotLights[30];
shared float4 LightPlane;
// The sun's cascades: the atlas on stage 4, the projector texture on stage 5.
#define CSM_ATLAS_REGISTER s4
#define CSM_PROJECTOR_REGISTER s5
#include "DATA\HLSL10\csm_shadow.fxh"
shared float4 CamPlane;
shared float4 ShadowColor;
shared float4 ViewDir;
shared float4 ViewerPos;
shared float4x4 View;
shared float4x4 Proj;
shared float AtmosphereParams[28];
shared float4 DbgColor;
shared float4 SkyColor;
shared float4 SunSpecularColor;
shared float3 terrain_min;
shared float3 terrain_max;
shared float3 terrain_U_scale;
shared float3 terrain_V_scale;
shared float LightingParams[12];
shared float WaterParams[20];
float4 FlatColor = float4(1, 1, 1, 1);
// The visibility filter's query box: the cube from -1 to 1 on every axis placed by rows
// (h0 a0[i], h1 a1[i], h2 a2[i], c[i]) of axes a, half sizes h and centre c; the fourth row holds
// a unit direction and a length along which the faces turned that way are moved (zero: none).
float4x4 BoxTransform;

float4 VS_Flat(float4 position : POSITION) : POSITION
{
    return mul(mul(position, World), ViewProj);
}

float4 PS_Flat() : COLOR0
{
    return FlatColor;
}

// The query box: placed by BoxTransform, the faces whose normal points along the fourth row's
// direction moved by its length, so that the box covers its sweep.
float4 VS_OcclQuery(float4 position : POSITION, float3 normal : NORMAL) : POSITION
{
    float3 world = mul(float4(position.xyz, 1.0), (float4x3)BoxTransform);
    float3 world_normal = mul(normal, (float3x3)BoxTransform);
    float4 sweep = float4(BoxTransform._14, BoxTransform._24, BoxTransform._34, BoxTransform._44);
    if (dot(world_normal, sweep.xyz) > 0.0)
        world += sweep.xyz * sweep.w;
    return mul(float4(world, 1.0), ViewProj);
}

struct t_dlight_vertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float3 world_position : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float2 uv : TEXCOORD2;
};

struct t_dlight_pixel {
    float4 colour : COLOR0;
    float3 world_position : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float2 uv : TEXCOORD2;
};

t_dlight_vertex VS_DLight(float4 position : POSITION, float3 normal : NORMAL, float4 colour : COLOR0,
                          float2 uv : TEXCOORD0)
{
    t_dlight_vertex output;
    float4 world = mul(position, World);
    output.position = mul(world, ViewProj);
    output.colour = colour;
    output.uv = uv;
    output.world_position = world.xyz;
    output.normal = mul(normal, (float3x3)World);
    return output;
}

// Float i of a block of floats four to a register: component i % 4 of register i / 4, picked by
// name (a register's components are not read by a variable index).
float Component(float4 v, int c)
{
    return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w;
}

// The ambient light of one channel for the normal: SH_Lighting holds nine floats a channel
// (red, green, blue, alpha): A (4), B (4) and C.
float SHAt(int i)
{
    return Component(SH_Lighting.coefficients[i >> 2], i & 3);
}

float SHIrradiance(int channel, float3 n)
{
    int at = channel * 9;
    float4 a = float4(SHAt(at), SHAt(at + 1), SHAt(at + 2), SHAt(at + 3));
    float4 b = float4(SHAt(at + 4), SHAt(at + 5), SHAt(at + 6), SHAt(at + 7));
    float4 squares = n.xyzz * n.yzzx;
    return dot(a, float4(n, 1)) + dot(b, squares) + SHAt(at + 8) * (n.x * n.x - n.y * n.y);
}

// How much of a light arriving from the unit direction l the surface takes; two-sided surfaces
// (TwoSidedLighting -1) take it on either side.
float Facing(float3 n, float3 l)
{
    float d = dot(n, l);
    return TwoSidedLighting < 0.0 ? abs(d) : saturate(d);
}

float PointLightsAt(int i)
{
    return Component(PointLights[i >> 2], i & 3);
}

float SpotLightsAt(int i)
{
    return Component(SpotLights[i >> 2], i & 3);
}

// Point light k: a record of 15 floats (position, diffuse, specular, attenuation with the range
// last), falling off to nothing at its range. Colours carry a quarter of their intensity.
float3 PointLight(int k, float3 p, float3 n)
{
    int at = k * 15;
    float3 to_light = float3(PointLightsAt(at), PointLightsAt(at + 1), PointLightsAt(at + 2)) - p;
    float distance = max(length(to_light), 0.0001);
    float fall = saturate(1.0 - distance / PointLightsAt(at + 14));
    float3 colour = float3(PointLightsAt(at + 3), PointLightsAt(at + 4), PointLightsAt(at + 5));
    return 4.0 * colour * Facing(n, to_light / distance) * fall * fall;
}

// Spot light j of the block: position, the negated shining direction, colour, 1 / range, the
// cosine of half the cone and the scale of the soft edge.
float3 SpotLight(int j, float3 p, float3 n)
{
    float3 to_light = float3(SpotLightsAt(3 * j), SpotLightsAt(3 * j + 1), SpotLightsAt(3 * j + 2)) - p;
    float3 back = float3(SpotLightsAt(12 + 3 * j), SpotLightsAt(13 + 3 * j), SpotLightsAt(14 + 3 * j));
    float3 colour = float3(SpotLightsAt(24 + 3 * j), SpotLightsAt(25 + 3 * j), SpotLightsAt(26 + 3 * j));
    float distance = max(length(to_light), 0.0001);
    float3 l = to_light / distance;
    float cone = saturate((dot(l, back) - SpotLightsAt(48 + j)) * SpotLightsAt(52 + j));
    float fall = saturate(1.0 - distance * SpotLightsAt(40 + j));
    return 4.0 * colour * Facing(n, l) * cone * fall * fall;
}

// The spot lights' shadow maps, on stages 6-8 for spots 0-2: depth textures, each read through
// its own comparison sampler.
Texture2D SpotShadowMap;
SamplerComparisonState SpotShadow0 : register(s6);
SamplerComparisonState SpotShadow1 : register(s7);
SamplerComparisonState SpotShadow2 : register(s8);

float4 SpotRow(int at)
{
    return SpotLights[at >> 2];
}

// How much of spot light j reaches p past its shadow map: the map's projection (16 floats from 56,
// by columns) gives the map coordinates; p's depth is its distance from the light along the
// light's direction over 499, as the depth fill wrote the casters'. A spot without a map has a
// zero projection and is not shadowed.
float SpotShadow(int j, float3 p)
{
    int at = 56 + 16 * j;
    float4 map = p.x * SpotRow(at) + p.y * SpotRow(at + 4) + p.z * SpotRow(at + 8) + SpotRow(at + 12);
    if (map.w <= 0.0)
        return 1.0;
    float2 uv = map.xy / map.w;
    float3 to_light = float3(SpotLightsAt(3 * j), SpotLightsAt(3 * j + 1), SpotLightsAt(3 * j + 2)) - p;
    float3 back = float3(SpotLightsAt(12 + 3 * j), SpotLightsAt(13 + 3 * j), SpotLightsAt(14 + 3 * j));
    float depth = saturate(dot(to_light, back) / 499.0);
    if (j == 0)
        return SpotShadowMap.SampleCmpLevelZero(SpotShadow0, uv, depth);
    if (j == 1)
        return SpotShadowMap.SampleCmpLevelZero(SpotShadow1, uv, depth);
    return SpotShadowMap.SampleCmpLevelZero(SpotShadow2, uv, depth);
}

// The material's base texture, on stage 0 (read while BaseMapWeight is 1).
sampler2D BaseMap : register(s0);

float4 DLight(t_dlight_pixel input, int spots, bool points, bool spot_shadows)
{
    float3 n = normalize(input.normal + float3(0.0, 0.0, 0.000001));
    float3 p = input.world_position;
    float3 light = float3(SHIrradiance(0, n), SHIrradiance(1, n), SHIrradiance(2, n));
    light += 4.0 * SunColor.rgb * Facing(n, -LightDir.xyz) * SH_Lighting.sun * SunShadow(p);
    if (points) {
        for (int k = 0; k < 4; ++k)
            light += PointLight(k, p, n);
    }
    for (int j = 0; j < spots; ++j)
        light += SpotLight(j, p, n) * (spot_shadows ? SpotShadow(j, p) : 1.0);
    float4 base = lerp(float4(1.0, 1.0, 1.0, 1.0), tex2D(BaseMap, input.uv), BaseMapWeight);
    return float4(saturate(light) * input.colour.rgb * base.rgb, input.colour.a * base.a);
}

float4 PS_DLight(t_dlight_pixel input, uniform int spots, uniform bool points) : COLOR0
{
    return DLight(input, spots, points, false);
}

// The shadowed techniques: the spot lights through their shadow maps.
float4 PS_DLightShadowed(t_dlight_pixel input, uniform int spots, uniform bool points) : COLOR0
{
    return DLight(input, spots, points, true);
}

// One spot light of the block (slot 0) added into the light buffer over the lit triangles of a
// light-mapped receiver. The shadow and material-map words select the same light until their
// samplers are bound.
float4 PS_SpotLightAdd(t_dlight_pixel input) : COLOR0
{
    float3 n = normalize(input.normal + float3(0.0, 0.0, 0.000001));
    return float4(saturate(SpotLight(0, input.world_position, n)), 1.0);
}

// The sky dome on the far plane (never cut by the far clip distance), in the sky's colour.
float4 VS_Sky(float4 position : POSITION) : POSITION
{
    float4 projected = mul(mul(position, World), ViewProj);
    projected.z = projected.w * 0.99999;
    return projected;
}

float4 PS_Sky() : COLOR0
{
    return float4(0.45, 0.6, 0.85, 1.0);
}

// The water plane: two layers of the bump map (stage 0) moving with time bend the lookups of the
// reflection (stage 1) and of the copy of the scene behind the water (stage 2). Both are found
// through Proj, which maps a point of the water onto the reflection target (the copy of the back
// buffer is upside down to it). The Fresnel term of the view angle mixes them; the refraction
// takes the water's shallow colour. WaterParams: 0 Fresnel bias, 1 its power, 4 and 5 the bump
// scales of reflection and refraction, 6 the bump frequency, 9 the time, 10-11 the movement,
// 12-15 the shallow colour.
sampler2D WaterBump : register(s0);
sampler2D WaterReflection : register(s1);
sampler2D WaterRefraction : register(s2);

struct t_water_vertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 projected : TEXCOORD1;
    float3 world_position : TEXCOORD2;
};

struct t_water_pixel {
    float2 uv : TEXCOORD0;
    float4 projected : TEXCOORD1;
    float3 world_position : TEXCOORD2;
};

t_water_vertex VS_Water(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    t_water_vertex output;
    float4 world = mul(position, World);
    output.position = mul(world, ViewProj);
    output.uv = uv;
    output.projected = mul(world, Proj);
    output.world_position = world.xyz;
    return output;
}

float4 PS_Water(t_water_pixel input) : COLOR0
{
    float2 movement = WaterParams[9] * float2(WaterParams[10], WaterParams[11]);
    float2 uv = input.uv * WaterParams[6];
    float2 bump = tex2D(WaterBump, uv + movement).xy + tex2D(WaterBump, uv * 2.0 - movement).xy - 1.0;
    float2 screen = input.projected.xy / input.projected.w;
    float3 reflection = tex2D(WaterReflection, screen + bump * WaterParams[4]).rgb;
    float3 refraction = tex2D(WaterRefraction, float2(screen.x, 1.0 - screen.y) + bump * WaterParams[5]).rgb;
    float3 shallow = float3(WaterParams[12], WaterParams[13], WaterParams[14]);
    float3 to_eye = normalize(ViewerPos.xyz - input.world_position);
    float3 normal = normalize(float3(bump.x, 1.0, bump.y));
    float fresnel = saturate(WaterParams[0] + pow(1.0 - saturate(dot(to_eye, normal)), WaterParams[1]));
    return float4(lerp(refraction * shallow, reflection, fresnel), 1.0);
}

technique T_OUTDOOR_DX9_TERRAIN
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_OUTDOOR_DX9_CSM_TERRAIN
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_OUTDOOR_DX9_CSM_TERRAIN_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_WATER_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Water();
        PixelShader = compile ps_3_0 PS_Water();
    }
}

technique T_WATER_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Water();
        PixelShader = compile ps_3_0 PS_Water();
    }
}

technique T_DX9_SKY
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Sky();
        PixelShader = compile ps_3_0 PS_Sky();
        CullMode = None;
    }
}

technique T_OUTDOOR_TERRAIN_SIMPLE
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_OUTDOOR_SIMPLE
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_OUTDOOR_SIMPLE_LM_VERTEX
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DYNAMIC_SPOTLIGHT_1
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_SpotLightAdd();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_SOFTSHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_SpotLightAdd();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_NONSHADOWED
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_SpotLightAdd();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_SpotLightAdd();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT_SOFTSHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_SpotLightAdd();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT_NONSHADOWED
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DLIGHT_S0_P0_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLightShadowed(3, true);
    }
}

technique T_DECAL
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}

technique T_OUTDOOR_INVALID
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_OUTDOOR_EDITOR_SELECTED_OBJ
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_WIREFRAME_OVERLAY
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_ZFILL
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
        ColorWriteEnable = 0;
    }
}

technique T_ZFILL_DEPTH_CLAMP
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
        ColorWriteEnable = 0;
    }
}

technique T_OCCL_QUERY
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_OcclQuery();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_COLOR_BLUE
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_COLOR_GREEN
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_COLOR_YELLOW
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_COLOR_RED
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

// Particles: world-space vertices (World is the identity) with their colour and the texture the
// emitter bound on stage 0; the particle pass sets blending and depth writes.
sampler2D ParticleMap : register(s0);

struct t_particle_vertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

t_particle_vertex VS_Particle(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0)
{
    t_particle_vertex output;
    output.position = mul(mul(position, World), ViewProj);
    output.colour = colour;
    output.uv = uv;
    return output;
}

float4 PS_Particle(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(ParticleMap, uv) * colour;
}

technique T_PARTICLE_SYS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Particle();
        PixelShader = compile ps_3_0 PS_Particle();
    }
}
