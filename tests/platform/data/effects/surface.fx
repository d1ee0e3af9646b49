// A lit, textured and normal-mapped surface: shader models 2 and 3, with an
// alpha-tested variant; model 2 takes the device's table fog.
#include "common.fxh"

texture DiffuseMap <string name = "rock.dds"; int tmu = 0;>;
sampler2D Diffuse = sampler_state
{
    Texture = <DiffuseMap>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = Linear;
    AddressU = Wrap; AddressV = Wrap;
};
texture NormalMap <int tmu = 1;>;
sampler2D Normals = sampler_state { Texture = <NormalMap>; MinFilter = Linear; MagFilter = Linear; };

float4 MaterialDiffuse : MATERIALDIFFUSE = {1.0, 1.0, 1.0, 1.0};
float SpecularPower : MATERIALPOWER = 16.0;
float3 EyePosition;

struct SURFACE_IN
{
    float4 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 tangent : TANGENT;
};

struct SURFACE_OUT
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 light : TEXCOORD1;
    float3 eye : TEXCOORD2;
    float4 color : COLOR0;
};

SURFACE_OUT SurfaceVS(SURFACE_IN i)
{
    SURFACE_OUT o;
    float4 world = mul(i.position, World);
    o.position = mul(world, ViewProj);
    float3 normal = normalize(mul(i.normal, (float3x3)World));
    float3 tangent = normalize(mul(i.tangent, (float3x3)World));
    float3x3 toTangent = float3x3(tangent, cross(normal, tangent), normal);
    o.light = mul(toTangent, -LightDirection.xyz);
    o.eye = mul(toTangent, EyePosition - world.xyz);
    o.uv = i.uv;
    o.color = MaterialDiffuse;
    return o;
}

float4 SurfacePS(SURFACE_OUT i) : COLOR0
{
    float3 normal = tex2D(Normals, i.uv).xyz * 2.0 - 1.0;
    float4 albedo = tex2D(Diffuse, i.uv) * i.color;
    return float4(Lambert(normal, albedo.rgb), albedo.a);
}

float4 SurfacePS3(SURFACE_OUT i, float face : VFACE) : COLOR
{
    float3 normal = normalize(tex2D(Normals, i.uv).xyz * 2.0 - 1.0) * face;
    float3 halfway = normalize(normalize(i.light) + normalize(i.eye));
    float specular = pow(saturate(dot(normal, halfway)), SpecularPower);
    float4 albedo = tex2D(Diffuse, i.uv) * i.color;
    return float4(Lambert(normal, albedo.rgb) + specular * LightColor.rgb, albedo.a);
}

technique Surface_SM3
{
    pass P0
    {
        VertexShader = compile vs_3_0 SurfaceVS();
        PixelShader = compile ps_3_0 SurfacePS3();
        CullMode = CCW;
    }
}

technique Surface_SM2
{
    pass P0
    {
        VertexShader = compile vs_2_0 SurfaceVS();
        PixelShader = compile ps_2_0 SurfacePS();
        FogEnable = TRUE;
    }
}

technique Surface_AlphaTest
{
    pass P0
    {
        VertexShader = compile vs_2_0 SurfaceVS();
        PixelShader = compile ps_2_0 SurfacePS();
        AlphaTestEnable = TRUE;
        AlphaRef = 128;
        AlphaFunc = GreaterEqual;
        CullMode = None;
    }
}
