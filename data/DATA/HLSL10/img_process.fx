// The renderer's image-processing effect: the post effects and filters.
//
// The post-effect techniques draw one screen quad whose corners arrive in
// clip space with one texture-coordinate pair; the source image is bound to
// stage 0 by the caller, with its filtering and address modes. The blur
// filters (T_BLUR_FAKE_SMAP, T_BOX_FILTER) still draw flat.

shared float4x4 World;
shared float4x4 View;
shared float4x4 Proj;
shared float4x4 ViewProj;
float4 FlatColor = float4(1, 1, 1, 1);

// Set by the post effects before each pass.
float2 pixel_size = float2(0.001953125, 0.001953125);  // one texel of the source
float radial_blur[7];    // start, width, bias, scale, centre x, centre y, strength
float poisson_blur = 4.0;  // the disc's radius in texels
float3 bright_pass = float3(0.085, 0.18, 0.8);  // floor, knee, threshold
float4 uv_clamp[2];      // the source region: (u0, v0, v0, u0), (u1, v1, v1, u1)
float bloom_params = 2.0;  // the glow's gain

sampler2D Source : register(s0);

float4 VS_Flat(float4 position : POSITION) : POSITION
{
    return mul(mul(position, World), ViewProj);
}

float4 PS_Flat() : COLOR0
{
    return FlatColor;
}

struct QUAD_OUT {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

QUAD_OUT VS_Quad(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    QUAD_OUT result;
    result.position = float4(position.xy, 0.0, 1.0);
    result.uv = uv;
    return result;
}

// The highlights of the image: only a pixel whose luminance passes the threshold gives light to
// the glow, eased by the knee (white gives 0.2 / 0.38) and lowered by the floor, so that a pixel
// just over the threshold gives none; the light keeps the pixel's colour. A mid-tone or the sky
// gives nothing.
float4 PS_BrightPass(float2 uv : TEXCOORD0) : COLOR0
{
    float3 colour = tex2D(Source, uv).rgb;
    float over = max(dot(colour, float3(0.299, 0.587, 0.114)) - bright_pass.z, 0.0);
    float weight = max(over / (over + bright_pass.y) - bright_pass.x, 0.0);
    return float4(colour * weight, 1.0);
}

// The mean of four taps half a texel around the centre: a 4 x 4 box with linear filtering.
float4 PS_Downsample4(float2 uv : TEXCOORD0) : COLOR0
{
    float2 d = 0.5 * pixel_size;
    float4 sum = tex2D(Source, uv + float2(-d.x, -d.y));
    sum += tex2D(Source, uv + float2(d.x, -d.y));
    sum += tex2D(Source, uv + float2(-d.x, d.y));
    sum += tex2D(Source, uv + float2(d.x, d.y));
    return 0.25 * sum;
}

// Nine taps along the direction (in texels), kept inside the source region.
float4 GaussianBlur(float2 uv, float2 direction)
{
    const float weights[5] = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};
    float2 lo = uv_clamp[0].xy;
    float2 hi = uv_clamp[1].xy;
    float4 sum = weights[0] * tex2D(Source, clamp(uv, lo, hi));
    for (int i = 1; i < 5; ++i) {
        float2 offset = direction * pixel_size * i;
        sum += weights[i] * tex2D(Source, clamp(uv + offset, lo, hi));
        sum += weights[i] * tex2D(Source, clamp(uv - offset, lo, hi));
    }
    return sum;
}

float4 PS_GaussianH(float2 uv : TEXCOORD0) : COLOR0
{
    return GaussianBlur(uv, float2(1.0, 0.0));
}

float4 PS_GaussianV(float2 uv : TEXCOORD0) : COLOR0
{
    return GaussianBlur(uv, float2(0.0, 1.0));
}

// The blurred bright image, added to the frame buffer by the caller's blending.
float4 PS_AddGlow(float2 uv : TEXCOORD0) : COLOR0
{
    return float4(bloom_params * tex2D(Source, uv).rgb, 1.0);
}

// Eight taps towards the centre, from start x scale to (start + width) x scale of the distance,
// the width growing by the bias away from the centre; strength 0 leaves the image.
float4 PS_RadialBlur(float2 uv : TEXCOORD0) : COLOR0
{
    float2 centre = float2(radial_blur[4], radial_blur[5]);
    float2 offset = uv - centre;
    float width = radial_blur[1] * saturate(length(offset) + radial_blur[2]);
    float4 original = tex2D(Source, uv);
    float4 sum = 0.0;
    for (int i = 0; i < 8; ++i) {
        float scale = (radial_blur[0] + width * (i / 7.0)) * radial_blur[3];
        sum += tex2D(Source, centre + offset * scale);
    }
    return lerp(original, sum / 8.0, saturate(radial_blur[6]));
}

// A Poisson disc of eight taps around the centre tap, its radius in texels.
float4 PS_PoissonBlur(float2 uv : TEXCOORD0) : COLOR0
{
    const float2 disc[8] = {
        float2(-0.326, -0.406), float2(-0.840, -0.074), float2(-0.696, 0.457), float2(-0.203, 0.621),
        float2(0.962, -0.195),  float2(0.473, -0.480),  float2(0.519, 0.767),  float2(0.185, -0.893),
    };
    float4 sum = tex2D(Source, uv);
    for (int i = 0; i < 8; ++i)
        sum += tex2D(Source, uv + disc[i] * poisson_blur * pixel_size);
    return sum / 9.0;
}

technique T_RADIAL_BLUR_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_RadialBlur();
    }
}

technique T_RADIAL_BLUR_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_RadialBlur();
    }
}

technique T_POISSON_BLUR_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_PoissonBlur();
    }
}

technique T_POISSON_BLUR_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_PoissonBlur();
    }
}

technique T_BRIGHT_PASS_FILTER
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_BrightPass();
    }
}

technique T_GAUSSIAN_BLUR_H_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_GaussianH();
    }
}

technique T_GAUSSIAN_BLUR_H_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_GaussianH();
    }
}

technique T_GAUSSIAN_BLUR_V_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_GaussianV();
    }
}

technique T_GAUSSIAN_BLUR_V_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_GaussianV();
    }
}

technique T_ADD_BLOOM_GLOW
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_AddGlow();
    }
}

technique T_DOWNSAMPLE_4
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_Downsample4();
    }
}

technique T_EXPLOSION_RADIAL_BLUR_PS_1_1
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_RadialBlur();
    }
}

technique T_EXPLOSION_RADIAL_BLUR_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_RadialBlur();
    }
}

technique T_EXPLOSION_RADIAL_BLUR_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Quad();
        PixelShader = compile ps_3_0 PS_RadialBlur();
    }
}

technique T_BLUR_FAKE_SMAP
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_BOX_FILTER
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}
