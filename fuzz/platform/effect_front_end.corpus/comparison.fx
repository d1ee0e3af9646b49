Texture2D ShadowMap;
SamplerComparisonState ShadowCompare : register(s1) = sampler_state { MinFilter = Linear; MagFilter = Linear; };
sampler2D Scene : register(s2);
sampler2D Pair[2];
struct VS_OUT { float4 pos : POSITION; float4 light : TEXCOORD0; };
float4 PS(VS_OUT i, float2 vpos : VPOS, float face : VFACE) : COLOR0
{
    return ShadowMap.SampleCmpLevelZero(ShadowCompare, i.light.xy, i.light.z) * face + tex2D(Scene, vpos) + tex2D(Pair[1], vpos);
}
technique T { pass { PixelShader = compile ps_3_0 PS(); } }
