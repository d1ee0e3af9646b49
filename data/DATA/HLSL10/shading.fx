// The renderer's main effect: the scene techniques and the particles.
//
// The forward techniques of dynamically lit atoms (T_DLIGHT_*) light by the
// sun and the sky, the sky technique draws the dome on the far plane; every
// other technique draws flat for now: the frame passes that use them give
// them their shading.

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

struct t_lit_vertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
};

// Sky light from every side, sun light by the facing of the world normal against the sun's
// direction (the way its light travels). The colours carry a quarter of their intensity.
t_lit_vertex VS_SunLit(float4 position : POSITION, float3 normal : NORMAL)
{
    t_lit_vertex output;
    output.position = mul(mul(position, World), ViewProj);
    float3 world_normal = normalize(mul(normal, (float3x3)World) + float3(0.0, 0.0, 0.000001));
    float facing = saturate(dot(world_normal, -LightDir.xyz));
    output.colour = float4(saturate(2.0 * SkyColor.rgb + 4.0 * SunColor.rgb * facing), 1.0);
    return output;
}

float4 PS_SunLit(float4 colour : COLOR0) : COLOR0
{
    return colour;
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
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_SOFTSHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_NONSHADOWED
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DYNAMIC_SPOTLIGHT_1_CHEAP_MAT_SOFTSHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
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
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P0_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P0_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P0_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P4_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P4_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P4_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P4_CSM_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P0_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P0_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P0_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P0_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P4_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P4_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P4_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P4_CSM_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_NO_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_NO_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P0_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P4_CSM_HARD_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P0_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P4_CSM_HARD_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P0_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S0_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S1_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S2_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
    }
}

technique T_DLIGHT_S3_P4_CSM_SOFT_SHADOWS_MAT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_SunLit();
        PixelShader = compile ps_3_0 PS_SunLit();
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
