// CSunCasterTester: the tool-side decision which static triangles throw a
// sun shadow into the level. A triangle is a caster when it faces the sun
// (the scene's "Environment\Default sun dir-*" settings, the direction the
// light travels) and at least one of its sample points sees the sun: a
// segment from just above the point 9999 units towards the sun hits no world
// node that casts projected shadows. Samples: the centre-ish point and three
// corners first, then points drawn from g_random, 32 at least and one per ten
// square units of area beyond; the last blocker is tried again before the
// scene is asked. BuildSet gathers the casters of the scene's world nodes
// (with the triangles around them) into a CShadowCastersSet; TagCasters sets
// the sun-caster bits of a triangle list for the world render subdivision.
// Made for one build and deleted afterwards; main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "scene/object/scene_object.h"

#include <cstdint>
#include <functional>
#include <vector>

class CScene;
class CShadowCastersSet;

class CSunCasterTester : public CBaseObject {
public:
    // The scene's segment query: any hit ends it (with the bits the objects' own line tests read),
    // and only world nodes that cast projected shadows are hit.
    static constexpr uint32_t kTraceFlags = 0x2838024;
    static constexpr uint32_t kRequiredFlags = SCENE_OBJECT_WORLD_NODE | SCENE_OBJECT_CAST_PROJECTED_SHADOWS;
    static constexpr int kMinSamples = 32;

    // The three world corners of triangle i.
    using t_positions = std::function<void(int triangle, Vec3* a, Vec3* b, Vec3* c)>;

    // The set of the casters of the scene's world nodes that cast projected shadows, built with
    // the draw-mesh settings (minimum triangle count, minimum box size), or null (nothing to draw,
    // or the set's build failed). Logs the processed, rejected and margin counts and the set.
    CShadowCastersSet* BuildSet(CScene* scene, int min_triangles, float min_size);
    // 1 when the triangle (world corners) casts a sun shadow; *back_facing is 1 when it faces away
    // from the sun (a triangle seen edge-on included). *blocker is the last object that hid a
    // sample (kept between calls; null to start).
    int TestTriangle(CScene* scene, const Vec3& a, const Vec3& b, const Vec3& c, CSceneObject** blocker,
                     int* back_facing);
    // Replaces *bits with one bit per triangle (triangle i at bit 31 - i mod 32 of word i / 32),
    // set for the casters, and logs "Sun SSC build took ..." with the share rejected → the number
    // of casters.
    int TagCasters(CScene* scene, int triangle_count, const t_positions& positions, std::vector<uint32_t>* bits);

    // The samples a triangle of that area gets.
    static int SampleCount(double area);
};
