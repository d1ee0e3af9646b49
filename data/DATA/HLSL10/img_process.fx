// The renderer's image-processing effect: the post effects and filters.
//
// Every technique draws flat for now: the frame passes that use them give
// them their shading.

shared float4x4 World;
shared float4x4 View;
shared float4x4 Proj;
shared float4x4 ViewProj;
float4 FlatColor = float4(1, 1, 1, 1);

float4 VS_Flat(float4 position : POSITION) : POSITION
{
    return mul(mul(position, World), ViewProj);
}

float4 PS_Flat() : COLOR0
{
    return FlatColor;
}

technique T_RADIAL_BLUR_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_RADIAL_BLUR_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_POISSON_BLUR_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_POISSON_BLUR_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_BRIGHT_PASS_FILTER
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_GAUSSIAN_BLUR_H_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_GAUSSIAN_BLUR_H_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_GAUSSIAN_BLUR_V_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_GAUSSIAN_BLUR_V_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_ADD_BLOOM_GLOW
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DOWNSAMPLE_4
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_EXPLOSION_RADIAL_BLUR_PS_1_1
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}

technique T_EXPLOSION_RADIAL_BLUR_PS2
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_EXPLOSION_RADIAL_BLUR_PS3
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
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
