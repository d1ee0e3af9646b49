#line 1 "common.fxh"
shared float4x4 ViewProj : VIEWPROJECTION;
#line 2 "memory"
float4x4 World : WORLD;
row_major float4x3 Bones[2];
float4 SunColor <string UIName = "Sun"; float UIMin = 0.5;> = {1.0, 0.5, 0.25, 1.0};
int Mode = 3;
bool Enabled = true;
string Label = "walls";
struct LIGHT { float3 pos; float range; float4 color; };
LIGHT Light;
texture DiffuseMap <string name = "rock.dds"; int tmu = 0;>;
sampler2D DiffuseSampler = sampler_state { Texture = <DiffuseMap>; MinFilter = Linear; AddressU = Wrap; };
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VS_OUT VS(float4 p : POSITION, float2 uv : TEXCOORD0, uniform float k) { VS_OUT o; o.pos = mul(p, World) * k; o.uv = uv; return o; }
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(DiffuseSampler, uv) * SunColor; }
technique T_FIRST < string group = "scene"; int order = 1; >
{
    pass P0 { VertexShader = compile vs_3_0 VS(2.0); PixelShader = compile ps_3_0 PS(); ZEnable = true; CullMode = CCW; }
    pass P1 { VertexShader = compile vs_3_0 VS(float(1)); PixelShader = NULL; ColorWriteEnable = Red | Green; SrcBlend = SrcAlpha; }
}
technique T_SECOND { pass { Sampler[0] = (DiffuseSampler); Texture[1] = <DiffuseMap>; AlphaRef = (Mode); ColorOp[0] = Modulate; } }
