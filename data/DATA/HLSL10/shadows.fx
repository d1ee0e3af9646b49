// The renderer's shadow effect: the depth fills of the shadow buffers and
// depth maps, and the atlas's grid view.
//
// A caster's shadow depth is its distance along the light from the plane
// LightPlane (depth = dot(LightPlane, (p, 1)) for a world point p), times
// DepthAdjust.x plus DepthAdjust.y (the cascades' vertex-stage bias). It is
// written into the depth map as the position's depth, so that receivers
// compare their own dot(LightPlane, (p, 1)) with the map through a
// comparison sampler. Alpha-tested casters give the alpha of the texture on
// stage 0; the alpha test itself is the device's render state, which the
// shadow-buffer renderer sets.

shared float4x4 World;
shared float4x4 View;
shared float4x4 Proj;
shared float4x4 ViewProj;
float4 LightPlane = float4(0, 0, 0, 0);
float4 DepthAdjust = float4(1, 0, 0, 0);
float3 DSM_LightPos = float3(0, 0, 0);
float4 DepthMask_TC = float4(1, 1, 0, 0);
float4 FlatColor = float4(1, 1, 1, 1);

sampler2D AlphaMap : register(s0);

struct CASTER_OUT
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

CASTER_OUT VS_Caster(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    CASTER_OUT o;
    float4 world = mul(position, World);
    o.position = mul(world, ViewProj);
    float depth = dot(float4(world.xyz, 1), LightPlane) * DepthAdjust.x + DepthAdjust.y;
    o.position.z = depth * o.position.w;
    o.uv = uv;
    return o;
}

float4 PS_Opaque() : COLOR0
{
    return FlatColor;
}

float4 PS_AlphaTested(float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(AlphaMap, uv);
}

float4 VS_Flat(float4 position : POSITION) : POSITION
{
    return mul(mul(position, World), ViewProj);
}

technique T_FILL_SB
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Caster();
        PixelShader = compile ps_3_0 PS_Opaque();
        ColorWriteEnable = 0;
    }
}

technique T_FILL_SB_OPAQUE
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Caster();
        PixelShader = compile ps_3_0 PS_Opaque();
        ColorWriteEnable = 0;
    }
}

technique T_FILL_SB_TRANSPARENT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Caster();
        PixelShader = compile ps_3_0 PS_AlphaTested();
        ColorWriteEnable = 0;
    }
}

technique T_FILL_DSM_OPAQUE
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Caster();
        PixelShader = compile ps_3_0 PS_AlphaTested();
        ColorWriteEnable = 0;
    }
}

technique T_FILL_DEPTH
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Caster();
        PixelShader = compile ps_3_0 PS_AlphaTested();
        ColorWriteEnable = 0;
    }
}

technique T_DRAW_GRID
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Opaque();
    }
}
