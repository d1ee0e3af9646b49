// The light-environment samples drawn as lit spheres for the editor: each
// sample's spherical harmonics in their polynomial form light the sphere's
// normal. SH_Lighting holds nine floats a channel (red, green, blue, alpha):
// A (4), B (4) and C, four to a register, and the main effect's sun flag.

// The renderer's standard matrices (every effect declares the four) and the sample's light.
shared float4x4 World;
shared float4x4 View;
shared float4x4 Proj;
shared float4x4 ViewProj;
struct t_sh_lighting {
    float4 coefficients[9];
    float sun;
};
shared t_sh_lighting SH_Lighting;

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

// Float i of the coefficients: component i % 4 of register i / 4, picked by name (a register's
// components are not read by a variable index).
float SHAt(int i)
{
    float4 v = SH_Lighting.coefficients[i >> 2];
    int c = i & 3;
    return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w;
}

float Irradiance(int channel, float3 n)
{
    int at = channel * 9;
    float4 a = float4(SHAt(at), SHAt(at + 1), SHAt(at + 2), SHAt(at + 3));
    float4 b = float4(SHAt(at + 4), SHAt(at + 5), SHAt(at + 6), SHAt(at + 7));
    float4 squares = n.xyzz * n.yzzx;
    return dot(a, float4(n, 1)) + dot(b, squares) + SHAt(at + 8) * (n.x * n.x - n.y * n.y);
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
