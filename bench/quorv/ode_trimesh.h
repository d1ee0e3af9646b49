// The peer's side of the plug-in's mesh benchmarks: a triangle mesh as ODE holds it (vertices in
// its precision, its own index type) with its geom, optionally inside a space.
#pragma once

#include "foundation/math/vec3.h"

#include <ode/ode.h>

#include <cstdint>
#include <vector>

struct t_ode_trimesh {
    std::vector<dReal> vertices;
    std::vector<dTriIndex> indices;
    dSpaceID space = nullptr;
    dTriMeshDataID data = nullptr;
    dGeomID geom = nullptr;

    t_ode_trimesh(const std::vector<Vec3>& points, const std::vector<int32_t>& triangles, dSpaceID in = nullptr)
        : indices(triangles.begin(), triangles.end()), space(in)
    {
        for (const Vec3& v : points)
            vertices.insert(vertices.end(), {v.x, v.y, v.z});
        Build();
    }
    t_ode_trimesh(const t_ode_trimesh&) = delete;
    t_ode_trimesh& operator=(const t_ode_trimesh&) = delete;
    void Build()
    {
        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildDouble(data, vertices.data(), 3 * sizeof(dReal), int(vertices.size() / 3),
                                    indices.data(), int(indices.size()), 3 * sizeof(dTriIndex));
        geom = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
    }
    void Destroy()
    {
        dGeomDestroy(geom);
        dGeomTriMeshDataDestroy(data);
    }
    ~t_ode_trimesh() { Destroy(); }
};
