// Shadow maps: casters write their light-space depth; receivers compare
// against the depth texture the caller binds on stage 1, four taps.
#include "common.fxh"

float4x4 LightViewProj;
float DepthBias = 0.002;
float2 ShadowTexel = {0.0009765625, 0.0009765625};

Texture2D ShadowMap;
SamplerComparisonState ShadowCompare : register(s1) = sampler_state
{
    MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp;
};

struct CASTER_OUT
{
    float4 position : POSITION;
    float depth : TEXCOORD0;
};

CASTER_OUT CasterVS(float4 position : POSITION)
{
    CASTER_OUT o;
    o.position = mul(mul(position, World), LightViewProj);
    o.depth = o.position.z / o.position.w;
    return o;
}

float4 CasterPS(float depth : TEXCOORD0) : COLOR0
{
    return float4(depth, depth * depth, 0.0, 1.0);
}

struct RECEIVER_OUT
{
    float4 position : POSITION;
    float4 light : TEXCOORD0;
    float3 normal : TEXCOORD1;
};

RECEIVER_OUT ReceiverVS(float4 position : POSITION, float3 normal : NORMAL)
{
    RECEIVER_OUT o;
    float4 world = mul(position, World);
    o.position = mul(world, ViewProj);
    o.light = mul(world, LightViewProj);
    o.normal = mul(normal, (float3x3)World);
    return o;
}

float4 ReceiverPS(RECEIVER_OUT i) : COLOR0
{
    float3 coords = i.light.xyz / i.light.w;
    float2 uv = coords.xy * float2(0.5, -0.5) + 0.5;
    float lit = 0.0;
    for (int k = 0; k < 4; ++k) {
        float2 offset = float2(k % 2, k / 2) - 0.5;
        lit += ShadowMap.SampleCmpLevelZero(ShadowCompare, uv + offset * ShadowTexel, coords.z - DepthBias);
    }
    return float4(Lambert(normalize(i.normal), lit.xxx * 0.25), 1.0);
}

technique ShadowCaster
{
    pass
    {
        VertexShader = compile vs_2_0 CasterVS();
        PixelShader = compile ps_2_0 CasterPS();
        ColorWriteEnable = Red | Green;
        DepthBias = 0.0005;
        SlopeScaleDepthBias = 2.0;
        CullMode = CW;
    }
}

technique ShadowReceiver
{
    pass
    {
        VertexShader = compile vs_3_0 ReceiverVS();
        PixelShader = compile ps_3_0 ReceiverPS();
    }
}
