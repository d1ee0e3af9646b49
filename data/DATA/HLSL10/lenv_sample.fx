// The light-environment samples drawn as lit spheres for the editor: each
// sample's spherical harmonics in their polynomial form light the sphere's
// normal. SH_Lighting holds nine floats a channel (red, green, blue, alpha):
// A (4), B (4) and C.

// The renderer's standard matrices (every effect declares the four) and the sample's light.
shared float4x4 World;
shared float4x4 View;
shared float4x4 Proj;
shared float4x4 ViewProj;
shared float SH_Lighting[37];

struct VS_OUT {
    float4 position : POSITION;
    float3 normal : TEXCOORD0;
};

VS_OUT VS_Sample(float4 position : POSITION, float3 normal : NORMAL)
{
    VS_OUT result;
    result.position = mul(mul(position, World), ViewProj);
    result.normal = mul(normal, (float3x3)World);
    return result;
}

float Irradiance(int channel, float3 n)
{
    int at = channel * 9;
    float4 a = float4(SH_Lighting[at], SH_Lighting[at + 1], SH_Lighting[at + 2], SH_Lighting[at + 3]);
    float4 b = float4(SH_Lighting[at + 4], SH_Lighting[at + 5], SH_Lighting[at + 6], SH_Lighting[at + 7]);
    float4 squares = n.xyzz * n.yzzx;
    return dot(a, float4(n, 1)) + dot(b, squares) + SH_Lighting[at + 8] * (n.x * n.x - n.y * n.y);
}

float4 PS_Sample(float3 normal : TEXCOORD0) : COLOR0
{
    float3 n = normalize(normal);
    return float4(Irradiance(0, n), Irradiance(1, n), Irradiance(2, n), 1);
}

technique T_LENV_SAMPLE
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Sample();
        PixelShader = compile ps_3_0 PS_Sample();
    }
}
