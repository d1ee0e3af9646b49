// CSunCasterTester: the tool-side decision which static triangles throw a
// sun shadow into the level. A triangle is a caster when it faces the sun
// (the scene's "Environment\Default sun dir-*" settings, the direction the
// light travels) and at least one of its sample points sees the sun: a
// segment from just above the point 9999 units towards the sun hits no world
// node that casts projected shadows. Samples: the centre-ish point and three
// corners first, then points drawn from g_random, 32 at least and one per ten
// square units of area beyond; the last blocker is tried again before the
// scene is asked. BuildSet gathers the casters of the scene's world nodes
// (with the triangles around them) into a CShadowCastersSet; as the world
// render subdivision's ISunCasterTest it decides its sun-caster bits.
// Made for one build and deleted afterwards; main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "scene/object/scene_object.h"

#include <cstdint>
#include <vector>

class CScene;
class CShadowCastersSet;

// What the world render subdivision's Build asks of every triangle: whether it casts sun shadows
// into the scene.
class ISunCasterTest {
public:
    virtual ~ISunCasterTest() = default;
    // The triangle's world corners → 1 when it casts sun shadows.
    virtual int IsSunCaster(CScene* scene, const Vec3 corners[3]) = 0;
};

class CSunCasterTester : public CBaseObject, public ISunCasterTest {
public:
    // The scene's segment query: any hit ends it (with the bits the objects' own line tests read),
    // and only world nodes that cast projected shadows are hit.
    static constexpr uint32_t kTraceFlags = 0x2838024;
    static constexpr uint32_t kRequiredFlags = SCENE_OBJECT_WORLD_NODE | SCENE_OBJECT_CAST_PROJECTED_SHADOWS;
    static constexpr int kMinSamples = 32;

    // The set of the casters of the scene's world nodes that cast projected shadows, built with
    // the draw-mesh settings (minimum triangle count, minimum box size), or null (nothing to draw,
    // or the set's build failed). Logs the processed, rejected and margin counts and the set.
    CShadowCastersSet* BuildSet(CScene* scene, int min_triangles, float min_size);
    // 1 when the triangle (world corners) casts a sun shadow; *back_facing is 1 when it faces away
    // from the sun (a triangle seen edge-on included). *blocker is the last object that hid a
    // sample (kept between calls; null to start).
    int TestTriangle(CScene* scene, const Vec3& a, const Vec3& b, const Vec3& c, CSceneObject** blocker,
                     int* back_facing);
    // TestTriangle with the blocker kept from the tester's previous triangle: the world render
    // subdivision's caster bits.
    int IsSunCaster(CScene* scene, const Vec3 corners[3]) override;

    // The samples a triangle of that area gets.
    static int SampleCount(double area);

private:
    CSceneObject* m_blocker = nullptr;  // the last object that hid a sample of IsSunCaster
};
