// The renderer's system effect.
//
// T_DIST_RGB draws occluders into the hierarchical occlusion map. Each covered
// texel gets the distance of the occluder's surface from the viewer plane
// (dist_plane, the normalised view direction and its offset), scaled by
// 0.00001 and clamped to [0, 0.999999], as a 24-bit number: red the high byte,
// green the middle one, blue the low one, alpha 0. The number is rounded up,
// so it is never below the depth the occlusion test computes for the same
// point (that depth is at most the distance itself), and an occluder never
// hides what lies in front of it. Cleared texels stay white (nothing there).

float4x4 World;
float4x4 View;
float4x4 Proj;
float4x4 ViewProj;
float4 dist_plane;

struct t_dist_vertex {
    float4 position : POSITION;
    float3 world : TEXCOORD0;
};

t_dist_vertex VS_Dist(float4 position : POSITION)
{
    t_dist_vertex output;
    float4 world = mul(position, World);
    output.position = mul(world, ViewProj);
    output.world = world.xyz;
    return output;
}

float4 PS_Dist(float3 world : TEXCOORD0) : COLOR0
{
    float d = clamp(dot(float4(world, 1.0), dist_plane) * 0.00001, 0.0, 0.999999);
    float q = min(ceil(d * 16777216.0), 16777215.0);
    float high = floor(q / 65536.0);
    q -= high * 65536.0;
    float middle = floor(q / 256.0);
    float low = q - middle * 256.0;
    return float4(high, middle, low, 0.0) / 255.0;
}

technique T_DIST_RGB
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Dist();
        PixelShader = compile ps_3_0 PS_Dist();
        ZEnable = true;
        ZWriteEnable = true;
        ZFunc = LessEqual;
        CullMode = None;
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
    }
}
