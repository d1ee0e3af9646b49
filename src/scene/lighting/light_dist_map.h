// A light's distance map: for every direction around the light, how far its
// light travels before it hits geometry. CLightDistMap is the interface the
// light uses (the visible fraction of an oriented box, the effective radius,
// debug rays); CLightDistMapCube keeps it as a cube map of floats, six faces
// of 16 x 16 texels in the Direct3D face order +X, -X, +Y, -Y, +Z, -Z.
//
// Lifecycle: made by the light's constructor through Create (all texels 0,
// maximum distance -1), filled by a build or fill operation or read with the
// light, copied by the light's CopyFrom, destroyed with the light. The
// stored record is the integer 1, the reflected members, the face size 16
// and the six faces as raw blocks of little-endian floats; a reader refuses
// another face size and a short block. Main thread only.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>

class CRendDevice;

class CLightDistMap : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // What the build operations trace with: the distance from origin along the unit direction
    // (user passed through unchanged).
    class ITracer {
    public:
        virtual ~ITracer() = default;
        virtual float Distance(const Vec3& origin, const Vec3& direction, void* user) = 0;
    };

    // A new cube distance map (the light owns it).
    static CLightDistMap* Create();

    // Every texel traced; the maximum distance becomes the largest value.
    virtual int BuildOmni(const Vec3& origin, void* user, ITracer* tracer) = 0;
    // Texels inside the cone (d . axis >= cos angle, radians) traced, the others get outside; the
    // maximum becomes the largest traced value (at least 0).
    virtual int BuildSpot(const Vec3& origin, const Vec3& axis, float angle, float outside, void* user,
                          ITracer* tracer) = 0;
    // Every texel x (faces re-allocated at 16 x 16).
    virtual int Fill(float x) = 0;
    // Inside or outside by the cone test; the maximum distance becomes 0.
    virtual int FillCone(float inside, float outside, const Vec3& axis, float angle) = 0;
    // The texel the direction selects (any length but zero).
    virtual float GetDistance(const Vec3& direction) = 0;
    virtual int IsValid() = 0;
    // The box (relative to the light) of d x min(distance, limit) over the texel directions; it
    // starts empty (+1e9 / -1e9).
    virtual void GetBounds(Vec3* min, Vec3* max, float limit) = 0;
    // The same over the directions inside the cone; it starts as the point (0, 0, 0).
    virtual void GetBoundsInCone(Vec3* min, Vec3* max, float limit, const Vec3& axis, float angle) = 0;
    // The lit fraction of the box (1 with the position inside it, else lit corners x 0.125) → 1.
    virtual int CalcOBBVisibility(const ObbRecord& box, const Vec3& position, float* fraction) = 0;
    virtual float GetMaxDist() = 0;
    // Takes the other map's texels and maximum → 1; 0 when it is not of this kind.
    virtual int CopyFrom(CLightDistMap* other) = 0;
    // n x n rays from the position to their distance, in the colour; the cone variant only those
    // inside it.
    virtual void DrawRaysInCone(CRendDevice* device, const Vec3& position, int n, uint32_t colour, const Vec3& axis,
                                float angle);
    virtual void DrawRays(CRendDevice* device, const Vec3& position, int n, uint32_t colour);

private:
    // The rays of DrawRays (all of them without an axis).
    void DrawRaysWhere(CRendDevice* device, const Vec3& position, int n, uint32_t colour, const Vec3* axis,
                       float angle);
};

class CLightDistMapCube : public CLightDistMap {
    CV_DECLARE_RTTI()

public:
    static constexpr int kFaceSize = 16;
    static constexpr int kFaceCount = 6;
    static constexpr int32_t kRecordVersion = 1;

    CLightDistMapCube();

    int BuildOmni(const Vec3& origin, void* user, ITracer* tracer) override;
    int BuildSpot(const Vec3& origin, const Vec3& axis, float angle, float outside, void* user,
                  ITracer* tracer) override;
    int Fill(float x) override;
    int FillCone(float inside, float outside, const Vec3& axis, float angle) override;
    float GetDistance(const Vec3& direction) override;
    int IsValid() override { return 1; }
    void GetBounds(Vec3* min, Vec3* max, float limit) override;
    void GetBoundsInCone(Vec3* min, Vec3* max, float limit, const Vec3& axis, float angle) override;
    int CalcOBBVisibility(const ObbRecord& box, const Vec3& position, float* fraction) override;
    float GetMaxDist() override { return m_max_dist; }
    int CopyFrom(CLightDistMap* other) override;

    // The record: 1, the members, 16, the six faces → true; a read fails on another face size or
    // a short block (the faces keep what was read before it).
    bool WriteObject(COStream* stream, void* context) override;
    bool ReadObject(CIStream* stream, void* context) override;

    // The face, column and row a direction selects.
    static void SelectTexel(const Vec3& direction, int* face, int* column, int* row);
    // The unit direction through the centre of the texel.
    static Vec3 TexelDirection(int face, int column, int row);
    float& Texel(int face, int column, int row) { return m_faces[face][size_t(row * kFaceSize + column)]; }

    float m_max_dist = -1.0f;

private:
    // Calls visit(direction, texel) for every texel of every face.
    template <typename TVisit>
    void ForEachTexel(TVisit&& visit);

    std::unique_ptr<float[]> m_faces[kFaceCount];
};
