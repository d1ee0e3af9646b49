// CLight: the placed light of a scene, an omni, spot or box light with its
// colour, intensity, radius, cone, corona settings, area-of-effect box and
// distance map. Scene files name it by the factory "light"; the render back
// end reads it for dynamic lighting, spot shadows and coronas, and the mesh
// library's light-geometry interactions read its spot geometry through
// IMeshLight. Colour, intensity, radius and kind live in the data-extension
// record "CLight"."params" (the struct LightParams of engine.dde), read by
// the field offsets below; every accessor answers its default without one.
// Cone, corona and the debug members are not part of the stored record.
//
// Lifecycle: made by the scene's factory, by Clone or by the render effects
// (flash lights, temporary); the constructor sets the record's radius to 75,
// computes the area-of-effect box at the origin, and registers the light
// with the scene's light manager (light list, key index, changed lights) and
// its spatial cache. Moving the light marks it changed for both; changing
// its radius for the spatial cache. The destructor unregisters it from both.
// Main thread only.
#pragma once

#include "mesh/mesh_imports.h"
#include "scene/object/scene_object.h"

#include <cstdint>
#include <list>

class CLightDistMap;
class CLightMgr;
class CLightSpatialCacheImpl;
class CRendDevice;

class CLight : public CSceneObject, public IMeshLight {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "light";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr float kConstructedRadius = 75.0f;
    static constexpr float kMaxIntensity = 9999.0f;

    // The field offsets of the parameter record "CLight"."params" and the least size read.
    enum EParamField : int32_t {
        PARAM_TYPE = 0,         // int32: 0 omni, 1 spot, 2 box
        PARAM_COLOR = 4,        // uint32 ARGB ("light_color": COLOR is a keyword of the definitions)
        PARAM_COLOR2 = 8,       // uint32 ARGB, handed to the renderer beside the main colour
        PARAM_INTENSITY = 16,   // float 0..9999 (offset 12 holds a word the light does not use)
        PARAM_RADIUS = 20,      // float
        PARAM_RANGE = 24,       // float, the third component of the range vector
        PARAM_BOX_SIZE = 28,    // 3 floats (box_size_x, _y, _z), the full extents of a box light
        kParamSize = 40,
    };
    // Bits of the stored `flags`.
    enum ELightFlags : int32_t { LIGHT_LIGHTMAPS_ONLY = 0x1, LIGHT_CAST_SHADOWS = 0x2 };
    // Bits of the runtime flag byte.
    enum ELightState : uint8_t {
        LIGHT_BOUNDS_REPORTED = 0x1,  // GetLocalBounds answered since the radius or transform changed
        LIGHT_TEMPORARY = 0x4,        // a flash light of the render effects
        LIGHT_AOE_REPORTED = 0x8,     // the invalid area-of-effect box was shown once
    };
    // The corona block, read as a unit by the corona renderer.
    struct t_corona {
        float max_v_size = 50.0f;
        float min_v_size = 50.0f;  // also `min_h_corona_size`
        float max_h_size = 50.0f;
        float spare = 0.0f;
        float min_dist = 35.0f;    // near end of the camera-distance range
        float max_dist = 1000.0f;  // farther lights get no corona
        float glow_scale = 1.0f;
        int32_t enable = 0;
        float offs_x = 0.0f;
        float offs_y = 0.0f;
        float offs_z = 0.0f;
    };

    explicit CLight(CScene* scene);
    ~CLight() override;

    // "SwitchOn" / "SwitchOff" (intensity 1 / 0), "CoronaOn" / "CoronaOff" as the first argument
    // → true with a true result; anything else goes to the scene object.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // A new light for the scene with this one's data, or null when it cannot be made or copied.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // Cone, corona block, fade distances, lighting scale, flags and the distance map's contents
    // (not the area-of-effect box), then the scene-object copy (which carries the record).
    int CopyFrom(CSceneObject* other) override;
    // "{", an integer, the scene-object record, "}" → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    // Recomputes the cone, then the scene object's handler.
    int OnLoaded() override;
    int GetSceneObjectType() override { return 1; }
    // The cube of the radius around the origin → 1 when it changed since the last call.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // Marks the light changed for the manager and the spatial cache, then the scene object's hook.
    int PreTMChange(const Matrix44& new_local, const Matrix44* old_local) override;
    // Editor picks only (query flag 0x1000000 without 0x800000, both editor-link switches on):
    // the pick box against the segment → 1 with the hit.
    int RayPick(t_trace_query& query) override;
    // Shows "Light \"%s\" has invalid AOE AABB" once for an invalid box; then the scene object's check.
    int Validate(CBaseObject* log) override;

    // ---- the data-extension carrier: "CLight", then the scene object's names ----
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    const char* GetDDEClassName() override { return "CLight"; }
    void OnDDEChanged() override { RecalcCone(); }

    // ---- IMeshLight ----
    CObjRef GetLightRef() override { return CObjRef(*GetSceneObjectRef()); }
    uint32_t GetTransformStamp() override { return uint32_t(CSceneObject::GetTransformStamp()); }
    int GetLightType() override;
    // Axes u, v, d with the centre p + (r / 2) d, half extents (r t, r t, r / 2), 1.
    void GetSpotOBB(ObbRecord* box) override;
    void GetWorldAOEBox(Vec3* min, Vec3* max) override;
    Vec3 GetWorldPosition() override { return GetWorldTM().GetTranslation(); }
    // Towards the first reference target that resolves, else the local z axis; not normalised.
    Vec3 GetDirection() override;
    float GetFallof() override { return fallof; }
    float GetRadius() override;
    // The six planes of GetSpotViewProj, normalised.
    void GetSpotFrustumPlanes(float planes[6][4], float z_near, float z_far) override;

    // ---- the light's own operations ----
    // Both cone cosines from `fallof` and `hotspot`.
    virtual void RecalcCone();
    // The pick box, the spot and hotspot cones clipped to the area-of-effect box, and for a
    // selected light its radius.
    virtual void DrawDebug(CRendDevice* device);
    // The distance map's rays (32 x 32, opaque red; a spot light only those in its cone).
    virtual void DrawDistMap(CRendDevice* device);
    // The 12 edges of the spot frustum out to GetEffectiveRadius.
    virtual void DrawSpotFrustum(CRendDevice* device, uint32_t colour);

    // A negative radius is ignored; else stored, and the spatial cache hears of it.
    void SetRadius(float r);
    uint32_t GetColor();
    void SetColor(uint32_t argb);
    uint32_t GetColor2();
    void SetColor2(uint32_t argb);
    float GetIntensity();
    // Clamped to 0..9999.
    void SetIntensity(float x);
    // 0, 1 or 2; any other value is ignored.
    void SetType(int32_t type);
    const t_corona& GetCoronaParams() const { return m_corona; }
    // The world position, both colours as floats times intensity x 0.25 x fade, and the range
    // vector (0, 0, range_param, radius).
    void GetShaderConstants(Vec3* position, float color[4], float color2[4], float range[4]);
    void SetTemporary(int on);
    int IsTemporary() const { return (m_state & LIGHT_TEMPORARY) != 0; }
    // The dynamic-light culling's values: the fade factor, its second value, and two bytes from
    // floats in 0..1.
    void SetFade(float x) { m_fade = x; }
    void SetFadeAux(float x) { m_fade_aux = x; }
    void SetFadeBytes(float a, float b);
    float GetFade() const { return m_fade; }
    float GetFadeAux() const { return m_fade_aux; }
    uint8_t GetFadeByte(int i) const { return m_fade_bytes[i & 1]; }
    // The spot shadow-mask manager's slot and channel (0 unassigned) → 1.
    int SetSpotMaskSlot(int32_t n);
    int SetSpotMaskChannel(int32_t n);
    int32_t GetSpotMaskSlot() const { return m_mask_slot; }
    int32_t GetSpotMaskChannel() const { return m_mask_channel; }
    void SetShadowMatrix(const Matrix44& matrix, const float vector[4]);
    void GetShadowMatrix(Matrix44* matrix, float vector[4]) const;
    // The view of a camera at the light looking along GetDirection, times BuildPerspective(fallof,
    // fallof, near, far).
    Matrix44 GetSpotViewProj(float z_near, float z_far);
    // The world box of the apex, the far centre and four rim points of the cone.
    void GetSpotAABB(Vec3* min, Vec3* max);
    // The area-of-effect box for the radius: a cube for an omni light, the spot box for a spot
    // light; a box light's stays.
    void ComputeAOE(float r);
    // On every axis max > min, min is not 1e9 and max is not -1e9.
    int IsAOEValid() const;
    // The smaller of the distance map's maximum (when 0 or more) and the radius.
    float GetEffectiveRadius();
    // The distance map's lit fraction of the box from the light's position → 1; 0 without a map.
    int CalcOBBVisibility(const ObbRecord& box, float* fraction);
    CLightDistMap* GetDistMap() const { return m_dist_map; }
    float GetFallofCos() const { return m_fallof_cos; }
    float GetHotspotCos() const { return m_hotspot_cos; }
    const CSharedStr& GetKey() const { return m_key; }
    int GetLightmapsOnly() const { return (flags & LIGHT_LIGHTMAPS_ONLY) != 0; }
    int GetCastShadows() const { return (flags & LIGHT_CAST_SHADOWS) != 0; }
    // true sets both bits, false clears both.
    void SetCastShadows(int on);

    // The light manager's node of this light (the manager writes it).
    std::list<CLight*>::iterator m_mgr_node;
    bool m_in_mgr = false;

    // ---- reflected members ----
    float fallof = 100.0f;  // full outer cone angle, degrees
    float hotspot = 70.0f;  // full inner cone angle, degrees
    t_corona m_corona;
    int32_t flags = 0;
    Vec3 m_AOE_min;  // relative to the light position
    Vec3 m_AOE_max;
    float fadeout_start_dist = 150.0f;
    float fadeout_end_dist = 200.0f;
    float direct_lighting_scale = 1.0f;
    // The sum of the transform stamps (and, when the renderer adds them, animation states) of the
    // nodes the light lit in the last frame; the render back end's dynamic lights write it and
    // its spot shadow maps compare it.
    uint32_t lit_set_signature = 0;

private:
    // The parameter record, or null (never created here: the constructor made it).
    uint8_t* Params();
    template <typename T>
    T ParamOr(int32_t offset, T fallback);
    template <typename T>
    void SetParam(int32_t offset, T value);
    // The scene's light manager and spatial cache, or null.
    CLightMgr* Manager() const;
    CLightSpatialCacheImpl* SpatialCache() const;
    // The pick box of RayPick and DrawDebug.
    void GetPickBox(Vec3* min, Vec3* max);
    // A spot cone of the full angle in degrees: apex, unit axis with its perpendicular basis, the
    // centre of the base at the radius and the base's rim radius.
    struct t_cone {
        Vec3 apex, axis, u, v, base;
        float length = 0.0f;
        float rim = 0.0f;
    };
    t_cone GetCone(float full_angle);
    // Apex lines and rim of one cone clipped to the world area-of-effect box.
    void DrawCone(CRendDevice* device, float full_angle, uint32_t colour);
    // The accessor members type, radius, lightmaps_only, cast_shadows (selectors 0-3).
    static int Accessor(void* object, int32_t selector, CNTuple* value, int direction);

    CLightDistMap* m_dist_map;  // owned; a plain pointer, as the member serialiser reads it
    float m_fallof_cos = 0.0f;
    float m_hotspot_cos = 0.0f;
    uint8_t m_state = 0;
    Matrix44 m_shadow_matrix;
    float m_shadow_vector[4] = {};
    int32_t m_mask_slot = 0;
    int32_t m_mask_channel = 0;
    float m_fade = 1.0f;
    float m_fade_aux = 1e9f;
    uint8_t m_fade_bytes[2] = {};
    CSharedStr m_key;
};
