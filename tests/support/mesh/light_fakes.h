// Fakes of what the lighting structures read of a spot light and of a
// geometry node: a spot light with a square frustum around its direction, and
// a node whose parts are meshes the test owns. Both hold a handle in a family
// of their own, so a test can let them vanish or move (transform stamps).
#pragma once

#include "mesh/mesh_imports.h"

#include <memory>
#include <vector>

extern CObjRefFamily g_light_fake_family;

class CFakeSpotLight : public IMeshLight {
public:
    // A light at the position shining along the direction with the full cone angle and radius.
    CFakeSpotLight(const Vec3& position, const Vec3& direction, float fallof, float radius);

    CObjRef GetLightRef() override { return CObjRef(m_handle); }
    uint32_t GetTransformStamp() override { return m_stamp; }
    int GetLightType() override { return m_type; }
    void GetSpotOBB(ObbRecord* box) override;
    void GetWorldAOEBox(Vec3* min, Vec3* max) override;
    Vec3 GetWorldPosition() override { return m_position; }
    Vec3 GetDirection() override { return m_direction; }
    float GetFallof() override { return m_fallof; }
    float GetRadius() override { return m_radius; }
    void GetSpotFrustumPlanes(float planes[6][4], float z_near, float z_far) override;

    CObjReferenceable m_handle{g_light_fake_family, 64, this};
    uint32_t m_stamp = 1;
    int m_type = LIGHT_SPOT;
    Vec3 m_position, m_direction;
    float m_fallof, m_radius;

private:
    // The unit direction and two unit axes perpendicular to it.
    void Basis(Vec3* d, Vec3* u, Vec3* v) const;
};

class CFakeLightNode : public IMeshLightNode {
public:
    struct t_part {
        CMesh* mesh = nullptr;
        Matrix44 node;
        Matrix44 local;
    };

    CFakeLightNode();

    CObjRef GetNodeRef() override { return CObjRef(m_handle); }
    uint32_t GetTransformStamp() override { return m_stamp; }
    int IsAnimModel() override { return m_is_model; }
    Matrix44 GetWorldMatrix() override { return m_world; }
    // Every triangle of every part (the coarse selection is the node's own business).
    int CollideOBB(const ObbRecord& box, t_part_hit* hits, int capacity) override;
    int GetPart(int part, CMesh** mesh, Matrix44* node, Matrix44* local) override;

    // Adds a part with identity matrices.
    void AddPart(CMesh* mesh);

    CObjReferenceable m_handle{g_light_fake_family, 64, this};
    uint32_t m_stamp = 1;
    int m_is_model = 1;
    Matrix44 m_world;
    std::vector<t_part> m_parts;
    int m_queries = 0;  // CollideOBB calls
};
