// The renderer's main effect: the scene techniques and the particles.
//
// The forward techniques of dynamically lit atoms (T_DLIGHT_S<s>_P<p>_*)
// light by the ambient spherical harmonics of SH_Lighting, the sun (when the
// flag after the harmonics is set), up to 4 point lights (P4) and s spot
// lights (0-3) of the object's light batch, times the vertex colour (white
// without one). The shadow and material-map words select the same shading
// until their samplers are bound. The sky technique draws the dome on the far
// plane; every other technique draws flat for now: the frame passes that use
// them give them their shading.

// The standard parameters of the renderer's effects: the frame passes set them
// by handle. Those that several effects read are shared, so one value serves all.
shared float SH_Lighting[37];
shared float4 LightPlane;
shared float4 CamPlane;
shared float4 ShadowColor;
shared float4 LightDir;
shared float4 ViewDir;
shared float4 ViewerPos;
shared float4x4 World;
shared float4x4 View;
shared float4x4 Proj;
shared float4x4 ViewProj;
shared float AtmosphereParams[28];
shared float4 DbgColor;
shared float4 SunColor;
shared float4 SkyColor;
shared float4 SunSpecularColor;
shared float3 terrain_min;
shared float3 terrain_max;
shared float3 terrain_U_scale;
shared float3 terrain_V_scale;
shared float PointLights[60];
shared float SpotLights[120];
shared float LightingParams[12];
shared float WaterParams[20];
shared float4 CSMParams;
shared float TwoSidedLighting;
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
};

struct t_dlight_pixel {
    float4 colour : COLOR0;
    float3 world_position : TEXCOORD0;
    float3 normal : TEXCOORD1;
};

t_dlight_vertex VS_DLight(float4 position : POSITION, float3 normal : NORMAL, float4 colour : COLOR0)
{
    t_dlight_vertex output;
    float4 world = mul(position, World);
    output.position = mul(world, ViewProj);
    output.colour = colour;
    output.world_position = world.xyz;
    output.normal = mul(normal, (float3x3)World);
    return output;
}

// The ambient light of one channel for the normal: SH_Lighting holds nine floats a channel
// (red, green, blue, alpha): A (4), B (4) and C.
float SHIrradiance(int channel, float3 n)
{
    int at = channel * 9;
    float4 a = float4(SH_Lighting[at], SH_Lighting[at + 1], SH_Lighting[at + 2], SH_Lighting[at + 3]);
    float4 b = float4(SH_Lighting[at + 4], SH_Lighting[at + 5], SH_Lighting[at + 6], SH_Lighting[at + 7]);
    float4 squares = n.xyzz * n.yzzx;
    return dot(a, float4(n, 1)) + dot(b, squares) + SH_Lighting[at + 8] * (n.x * n.x - n.y * n.y);
}

// How much of a light arriving from the unit direction l the surface takes; two-sided surfaces
// (TwoSidedLighting -1) take it on either side.
float Facing(float3 n, float3 l)
{
    float d = dot(n, l);
    return TwoSidedLighting < 0.0 ? abs(d) : saturate(d);
}

// Point light k: a record of 15 floats (position, diffuse, specular, attenuation with the range
// last), falling off to nothing at its range. Colours carry a quarter of their intensity.
float3 PointLight(int k, float3 p, float3 n)
{
    int at = k * 15;
    float3 to_light = float3(PointLights[at], PointLights[at + 1], PointLights[at + 2]) - p;
    float distance = max(length(to_light), 0.0001);
    float fall = saturate(1.0 - distance / PointLights[at + 14]);
    float3 colour = float3(PointLights[at + 3], PointLights[at + 4], PointLights[at + 5]);
    return 4.0 * colour * Facing(n, to_light / distance) * fall * fall;
}

// Spot light j of the block: position, the negated shining direction, colour, 1 / range, the
// cosine of half the cone and the scale of the soft edge.
float3 SpotLight(int j, float3 p, float3 n)
{
    float3 to_light = float3(SpotLights[3 * j], SpotLights[3 * j + 1], SpotLights[3 * j + 2]) - p;
    float3 back = float3(SpotLights[12 + 3 * j], SpotLights[13 + 3 * j], SpotLights[14 + 3 * j]);
    float3 colour = float3(SpotLights[24 + 3 * j], SpotLights[25 + 3 * j], SpotLights[26 + 3 * j]);
    float distance = max(length(to_light), 0.0001);
    float3 l = to_light / distance;
    float cone = saturate((dot(l, back) - SpotLights[48 + j]) * SpotLights[52 + j]);
    float fall = saturate(1.0 - distance * SpotLights[40 + j]);
    return 4.0 * colour * Facing(n, l) * cone * fall * fall;
}

float4 PS_DLight(t_dlight_pixel input, uniform int spots, uniform bool points) : COLOR0
{
    float3 n = normalize(input.normal + float3(0.0, 0.0, 0.000001));
    float3 p = input.world_position;
    float3 light = float3(SHIrradiance(0, n), SHIrradiance(1, n), SHIrradiance(2, n));
    light += 4.0 * SunColor.rgb * Facing(n, -LightDir.xyz) * SH_Lighting[36];
    if (points) {
        for (int k = 0; k < 4; ++k)
            light += PointLight(k, p, n);
    }
    for (int j = 0; j < spots; ++j)
        light += SpotLight(j, p, n);
    return float4(saturate(light) * input.colour.rgb, input.colour.a);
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
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_WATER_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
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
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_OUTDOOR_SIMPLE_LM_VERTEX
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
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
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, true);
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, false);
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, false);
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, false);
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, false);
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(0, true);
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(1, true);
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(2, true);
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_DLight();
        PixelShader = compile ps_3_0 PS_DLight(3, true);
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

technique T_PARTICLE_SYS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}
