// EmissionDomain: where an emitter's particles are born. The emitter samples
// its domain once per new particle; the point, box and sphere domains sit in
// the emitter frame, the model domain spans the local bounds of the object it
// is attached to (the system's parent) and fails while that object is gone.
// Every draw comes from g_random (ParticleUniform, RandRange).
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <memory>

class CSceneObject;
struct EmitterDef;

// A uniform draw of g_random in [0, 1): its 32-bit output * 2^-32.
float ParticleUniform();

class EmissionDomain {
public:
    // Kind answers of the domains (the debug view draws by them).
    enum EKind : int32_t { KIND_POINT = 1, KIND_BOX = 2, KIND_SPHERE = 3, KIND_MODEL = 7 };

    virtual ~EmissionDomain() = default;
    virtual int Kind() const = 0;
    // Readies the domain for a burst (the emitters pass 0) → 1, or 0 when it cannot sample now.
    virtual int Prepare(int n) { return (void)n, 1; }
    // A spawn point and its direction for the sampling fractions.
    virtual void Sample(const Vec3& range_min, const Vec3& range_max, Vec3* position, Vec3* direction) = 0;
    // Binds the domain to the object → 1 when it did (only the model domain binds).
    virtual int Attach(CSceneObject* object) { return (void)object, 0; }
};

// (j, j, j) with one draw j in [0, 0.05); direction (0, 1, 0).
class PointDomain : public EmissionDomain {
public:
    int Kind() const override { return KIND_POINT; }
    void Sample(const Vec3& range_min, const Vec3& range_max, Vec3* position, Vec3* direction) override;
};

// An axis-aligned box about the origin with the given half-extents; direction (0, 1, 0).
class BoxDomain : public EmissionDomain {
public:
    explicit BoxDomain(const Vec3& half_extents) : m_half(half_extents) {}
    int Kind() const override { return KIND_BOX; }
    void Sample(const Vec3& range_min, const Vec3& range_max, Vec3* position, Vec3* direction) override;
    const Vec3& GetHalfExtents() const { return m_half; }

private:
    Vec3 m_half;
};

// A sphere about the origin; the point lies on a circle of radius m in the xz plane lifted onto the
// sphere (sign of y drawn, + for a hemisphere); the direction is the point normalised.
class SphereDomain : public EmissionDomain {
public:
    explicit SphereDomain(float radius, bool hemisphere = false) : m_radius(radius), m_hemisphere(hemisphere) {}
    int Kind() const override { return KIND_SPHERE; }
    void Sample(const Vec3& range_min, const Vec3& range_max, Vec3* position, Vec3* direction) override;
    float GetRadius() const { return m_radius; }

private:
    float m_radius;
    bool m_hemisphere;
};

// The local bounds of the attached object, standing on its base; direction (0, 1, 0).
class ModelDomain : public EmissionDomain {
public:
    int Kind() const override { return KIND_MODEL; }
    // Takes the object's local bounds → 1; 0 when no object is attached or it is gone.
    int Prepare(int n) override;
    void Sample(const Vec3& range_min, const Vec3& range_max, Vec3* position, Vec3* direction) override;
    // Keeps a handle to the object (null or an object without handle: 0, the old binding stays).
    int Attach(CSceneObject* object) override;

private:
    CObjRef m_object;
    Vec3 m_size;  // extents of the bounds taken by the last Prepare
};

// The domain of the definition's domain_type, or null for an unsupported type (the model domain is
// made unattached).
std::unique_ptr<EmissionDomain> CreateEmissionDomain(const EmitterDef& def);
