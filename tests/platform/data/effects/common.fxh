// Shared by the test effects: the frame's matrices and light, and helpers.
#ifndef COMMON_FXH
#define COMMON_FXH

shared float4x4 ViewProj : VIEWPROJECTION;
shared float4 LightDirection = {0.0, -1.0, 0.0, 0.0};
shared float4 LightColor = {1.0, 1.0, 1.0, 1.0};
shared float4 AmbientColor = {0.2, 0.2, 0.2, 1.0};
float4x4 World : WORLD;

float3 Lambert(float3 normal, float3 color)
{
    return color * (AmbientColor.rgb + LightColor.rgb * saturate(dot(normal, -LightDirection.xyz)));
}

float4 WorldToClip(float4 position)
{
    return mul(mul(position, World), ViewProj);
}

#endif
