// CRecordingCDShape: a rigid collision shape that keeps its primitives as plain records, for the
// tests and fuzz targets of the shape definition, Transform and DebugDraw; CFakeMeshResolver
// answers meshes by name; TKeepLines keeps what an object logs and reports.
#pragma once

#include "physics/iface/phys_shape.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace physics_test {

// Keeps every Log and Error line of the object ("E " before an Error's text).
template <typename TBase>
class TKeepLines : public TBase {
public:
    using TBase::TBase;
    void Log(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Keep("", format, args);
        va_end(args);
    }
    void Error(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Keep("E ", format, args);
        va_end(args);
    }
    std::vector<std::string> lines;

private:
    void Keep(const char* prefix, const char* format, va_list args)
    {
        char text[1024];
        std::vsnprintf(text, sizeof(text), format, args);
        lines.push_back(std::string(prefix) + text);
    }
};

class CRecordingCDShape : public TKeepLines<CPhysCDShapeRigid> {
public:
    struct t_prim {
        int kind = CDK_OTHER;
        float params[3] = {};  // box: edge lengths; sphere: radius; cylinder: radius, height; cone
        Matrix44 tm;
        int16_t material = 0;
        CMesh* mesh = nullptr;
        int vertex_count = 0;
        int index_count = 0;
    };

    int GetPrimitiveDataSize() override { return 0; }
    int TraceSegment(t_trace_query*) override { return 0; }
    int GetPrimitiveCount() override { return static_cast<int>(prims.size()); }
    int AddBox(const Vec3* size) override;
    int AddSphere(float radius) override;
    int AddCylinder(float radius, float height) override;
    int AddCone(float radius, float ignored, float height) override;
    int AddMesh(const Vec3* vertices, int vertex_count, int format, const int32_t* indices, int index_count,
                CMesh* source, int extra) override;
    int AddMeshAlt(const Vec3*, int, int, const int32_t*, int, CMesh*, int) override { return -1; }
    int GetPrimitiveKind(int index) override { return Has(index) ? Prim(index).kind : CDK_OTHER; }
    int GetBoxSize(int index, Vec3* size) override;
    int GetSphereRadius(int index, float* radius) override;
    int GetCylinder(int index, float* radius, float* height) override;
    int GetCone(int index, float* radius, float* ignored, float* height) override;
    int SetPrimitiveTM(int index, const Matrix44* tm) override;
    int GetPrimitiveTM(int index, Matrix44* out) override;
    int SetPrimitiveMaterial(int index, int material) override;
    int16_t GetPrimitiveMaterial(int index) override { return Has(index) ? Prim(index).material : int16_t(-1); }
    void Clear() override { prims.clear(); }

    std::vector<t_prim> prims;

private:
    bool Has(int index) const { return index >= 0 && index < static_cast<int>(prims.size()); }
    t_prim& Prim(int index) { return prims[static_cast<size_t>(index)]; }
    int Add(int kind, float a, float b, float c);
};

// Answers the meshes entered by name; null for any other name.
class CFakeMeshResolver : public IMeshResolver {
public:
    CMesh* Resolve(const char* name) override;
    std::map<std::string, CMesh*> meshes;
};

} // namespace physics_test
