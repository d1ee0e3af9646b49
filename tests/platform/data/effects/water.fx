// A water plane: moving normal maps, the environment cube reflected and the
// scene copy on stage 2 refracted at the pixel's screen position.
#include "common.fxh"

float Time : TIME;
float4 WaterColor = {0.1, 0.3, 0.4, 0.6};
float2 ScreenSize = {1024.0, 768.0};
float3 EyePosition;

textureCUBE Environment;
samplerCUBE EnvironmentSampler = sampler_state { Texture = <Environment>; MinFilter = Linear; MagFilter = Linear; };
texture WaveMap;
sampler2D Waves = sampler_state
{
    Texture = <WaveMap>; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; AddressU = Wrap; AddressV = Wrap;
};
sampler2D SceneCopy : register(s2) = sampler_state { AddressU = Clamp; AddressV = Clamp; };

struct WATER_OUT
{
    float4 position : POSITION;
    float2 waves0 : TEXCOORD0;
    float2 waves1 : TEXCOORD1;
    float3 eye : TEXCOORD2;
    float4 color : COLOR0;
};

WATER_OUT WaterVS(float4 position : POSITION, float2 uv : TEXCOORD0, float4 color : COLOR0)
{
    WATER_OUT o;
    float4 world = mul(position, World);
    o.position = mul(world, ViewProj);
    o.waves0 = uv * 4.0 + Time * float2(0.02, 0.01);
    o.waves1 = uv * 7.0 - Time * float2(0.01, 0.03);
    o.eye = world.xyz - EyePosition;
    o.color = color * WaterColor;
    return o;
}

float4 WaterPS(WATER_OUT i, float2 screen : VPOS) : COLOR0
{
    float3 normal = normalize(tex2D(Waves, i.waves0).xzy + tex2D(Waves, i.waves1).xzy - 1.0);
    float3 reflection = texCUBE(EnvironmentSampler, reflect(normalize(i.eye), normal)).rgb;
    float2 uv = (screen + 0.5) / ScreenSize + normal.xz * 0.02;
    float3 refraction = tex2D(SceneCopy, uv).rgb;
    float fresnel = pow(1.0 - saturate(dot(-normalize(i.eye), normal)), 4.0);
    return float4(lerp(refraction * i.color.rgb, reflection, fresnel), i.color.a);
}

technique Water
{
    pass
    {
        VertexShader = compile vs_3_0 WaterVS();
        PixelShader = compile ps_3_0 WaterPS();
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZWriteEnable = FALSE;
    }
}
