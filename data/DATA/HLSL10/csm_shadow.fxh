// The sun's cascaded shadow maps as receivers read them. The includer defines
// CSM_ATLAS_REGISTER and CSM_PROJECTOR_REGISTER (the samplers' registers, the
// stages its pass binds the cascade atlas and the projector texture to) and
// declares LightPlane.
//
// CSMParams holds the light-space planes u and v (0..1 over the box of the
// whole shadow range). The projector texture (point sampled) names a point's
// cascade: row 0 looked up at u and row 1 at v each give the finest cascade
// covering that column, w = (cascade + 1) / 8 and xy addressing the cascade's
// texel in row 2; both must cover the point, so the coarser of the two is
// taken. Row 2 maps (u, v) into the cascade's tile of the atlas:
// (x u + w, y v + z). The cascades are drawn with light-space v growing up
// the tile while texture rows grow down, so the result is mirrored within the
// tile's rows (top row 0..0.5, bottom row 0.5..1). The atlas holds each
// caster's dot(LightPlane, p); a point is lit where its own is not behind
// it (comparison sampler: reference <= stored gives 1). A point outside the
// range, or outside every cascade, is lit; without cascades this frame the
// renderer sets both planes to (0, 0, 0, -1), which puts every point outside.

shared float4 CSMParams[2];

Texture2D CSMAtlas;
SamplerComparisonState CSMCompare : register(CSM_ATLAS_REGISTER) = sampler_state
{
    MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp;
};
sampler2D CSMProjector : register(CSM_PROJECTOR_REGISTER) = sampler_state
{
    MinFilter = Point; MagFilter = Point; MipFilter = None; AddressU = Clamp; AddressV = Clamp;
};

// 1 where the world point sees the sun, 0 where a caster hides it.
float SunShadow(float3 p)
{
    float4 q = float4(p, 1.0);
    float u = dot(CSMParams[0], q);
    float v = dot(CSMParams[1], q);
    if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0)
        return 1.0;
    float4 by_u = tex2Dlod(CSMProjector, float4(u, 0.125, 0.0, 0.0));
    float4 by_v = tex2Dlod(CSMProjector, float4(v, 0.375, 0.0, 0.0));
    float4 pick = by_u.w > by_v.w ? by_u : by_v;
    if (pick.w <= 0.0)
        return 1.0;
    float4 tile = tex2Dlod(CSMProjector, float4(pick.xy, 0.0, 0.0));
    float2 atlas = float2(tile.x * u + tile.w, tile.y * v + tile.z);
    atlas.y = (pick.w > 0.4 ? 1.5 : 0.5) - atlas.y;
    return CSMAtlas.SampleCmpLevelZero(CSMCompare, atlas, dot(LightPlane, q));
}
