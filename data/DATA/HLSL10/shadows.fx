// The renderer's shadow effect: shadow buffers and depth maps.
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

technique T_FILL_SB
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
        ColorWriteEnable = 0;
    }
}

technique T_FILL_SB_OPAQUE
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
        ColorWriteEnable = 0;
    }
}

technique T_FILL_SB_TRANSPARENT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
        ColorWriteEnable = 0;
    }
}

technique T_FILL_DSM_OPAQUE
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
        ColorWriteEnable = 0;
    }
}

technique T_FILL_DEPTH
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
        ColorWriteEnable = 0;
    }
}

technique T_DRAW_GRID
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}
