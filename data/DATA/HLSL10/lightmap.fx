// The renderer's light-map effect: baking and combining light maps.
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

technique T_LMAP
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT0_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT1_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT2_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT3_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_LIGHT4_DBG
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_AMBIENT_SKY
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_AMBIENT_SKY_TRANSPARENT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}

technique T_LMAP_SUN_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_SUN_CSM_SOFT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_LIGHTING_LM_VERTEX_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX_SOFT_SHADOWS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_COMBINE_DIFF_MAT_LIGHTING_LM_VERTEX_NO_CSM
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_INVALID
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_LMAP_ALPHA_BLENDED
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}

technique T_LMAP_TRANSPARENT
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_2_0 PS_Flat();
    }
}

technique T_DLIGHT_FILL_COLOR
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}

technique T_DLIGHT_FILL_POS
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_Flat();
        PixelShader = compile ps_3_0 PS_Flat();
    }
}
