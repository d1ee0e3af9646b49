// Full-screen filters over the image the caller binds on stage 0: a bright
// pass, a four-tap downsample, separable blurs, a radial blur and an
// additive glow.
float2 PixelSize = {0.0009765625, 0.0013020833};
float RadialParams[7] = {0.1, 0.5, 0.0, 1.0, 0.5, 0.5, 1.0};
float3 BrightParams = {0.085, 0.18, 0.8};
float4 UvClamp[2];
float GlowScale = 2.0;

sampler2D Source : register(s0) = sampler_state { AddressU = Clamp; AddressV = Clamp; };

struct QUAD_OUT
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

QUAD_OUT QuadVS(float3 position : POSITION, float2 uv : TEXCOORD0)
{
    QUAD_OUT o;
    o.position = float4(position.xy, 0.0, 1.0);
    o.uv = uv;
    return o;
}

float4 BrightPS(float2 uv : TEXCOORD0) : COLOR0
{
    float3 color = tex2D(Source, uv).rgb;
    float luminance = dot(color, float3(0.299, 0.587, 0.114));
    float bright = max(luminance - BrightParams.x, 0.0) / (BrightParams.y + luminance);
    return float4(color * bright * BrightParams.z, 1.0);
}

float4 DownsamplePS(float2 uv : TEXCOORD0) : COLOR0
{
    float4 sum = tex2D(Source, uv + PixelSize * float2(-0.5, -0.5));
    sum += tex2D(Source, uv + PixelSize * float2(0.5, -0.5));
    sum += tex2D(Source, uv + PixelSize * float2(-0.5, 0.5));
    sum += tex2D(Source, uv + PixelSize * float2(0.5, 0.5));
    return sum * 0.25;
}

static const float Weights[5] = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};

float4 BlurPS(float2 uv : TEXCOORD0, uniform float2 direction) : COLOR0
{
    float4 sum = tex2D(Source, uv) * Weights[0];
    for (int i = 1; i < 5; ++i) {
        float2 offset = direction * PixelSize * i;
        float2 ahead = clamp(uv + offset, UvClamp[0].xy, UvClamp[1].xy);
        float2 behind = clamp(uv - offset, UvClamp[0].xy, UvClamp[1].xy);
        sum += (tex2D(Source, ahead) + tex2D(Source, behind)) * Weights[i];
    }
    return sum;
}

float4 RadialPS(float2 uv : TEXCOORD0) : COLOR0
{
    float2 centre = float2(RadialParams[4], RadialParams[5]);
    float2 step = (uv - centre) * RadialParams[1] / 8.0;
    float4 sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += tex2D(Source, uv - step * (RadialParams[0] + i));
    return lerp(tex2D(Source, uv), sum / 8.0, saturate(RadialParams[6]));
}

float4 GlowPS(float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(Source, uv) * GlowScale;
}

technique BrightPass { pass { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 BrightPS(); ZEnable = FALSE; } }
technique Downsample { pass { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 DownsamplePS(); ZEnable = FALSE; } }
technique BlurH { pass { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 BlurPS(float2(1, 0)); } }
technique BlurV { pass { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 BlurPS(float2(0, 1)); } }
technique Radial { pass { VertexShader = compile vs_3_0 QuadVS(); PixelShader = compile ps_3_0 RadialPS(); } }
technique AddGlow
{
    pass
    {
        VertexShader = compile vs_1_1 QuadVS();
        PixelShader = compile ps_1_4 GlowPS();
        AlphaBlendEnable = TRUE;
        SrcBlend = One;
        DestBlend = One;
        ZEnable = FALSE;
        ZWriteEnable = FALSE;
    }
}
