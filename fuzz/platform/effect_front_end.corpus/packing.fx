#pragma pack_matrix(row_major)
float4x4 M = float4x4(1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1);
static const float k = 2;
float4 f(float4 v) { return v * k; }
