// A shape service of the anim tests in place of the physics engine's: shapes
// are small records with a registry by name and reference counts, and every
// draw is recorded. Definition of a fake shape: "{" INTEGER usable, STRING
// mesh name ("" for none) "}".
#pragma once

#include "anim/anim_imports.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace anim_test {

class CFakeShape : public CBaseObject {
public:
    CFakeShape(std::string name, std::string source_name, int* live);
    ~CFakeShape() override;
    CFakeShape(const CFakeShape&) = delete;
    CFakeShape& operator=(const CFakeShape&) = delete;

    std::string m_name, m_source_name, m_mesh_name;
    CMesh* m_mesh = nullptr;  // the mesh the definition named, as the lookup gave it
    int32_t m_usable = 1;

private:
    int* m_live;
};

class CFakeShapeService : public IAnimShapeService {
public:
    // Installs itself; the destructor puts the previous service back and deletes what is left.
    CFakeShapeService();
    ~CFakeShapeService() override;
    CFakeShapeService(const CFakeShapeService&) = delete;
    CFakeShapeService& operator=(const CFakeShapeService&) = delete;

    CBaseObject* AcquireShape(CEngineCore* core, const char* name) override;
    CBaseObject* CreateShape(CEngineCore* core, const char* name, const char* source_name) override;
    int ReadShape(CBaseObject* shape, CIStream* stream, const t_mesh_lookup& meshes) override;
    int IsShapeUsable(CBaseObject* shape) override;
    int RegisterShape(CEngineCore* core, CBaseObject* shape) override;
    void ReleaseShape(CEngineCore* core, CBaseObject* shape) override;
    const char* GetShapeName(CBaseObject* shape) override;
    const char* GetShapeSourceName(CBaseObject* shape) override;
    int WriteShape(CBaseObject* shape, COStream* stream) override;
    void DrawShape(CBaseObject* shape, CRendDevice* device, uint32_t colour) override;
    // The fake shapes belong to no physics engine: nothing binds.
    int BindShape(CBaseObject*, CPhysObjBase*) override { return 0; }

    // The registered count of the name; 0 when not registered.
    int RefCount(const std::string& name) const;

    int m_make_shapes = 1;  // 0: CreateShape answers null, as the default engine does
    int m_live = 0;         // fake shapes alive
    std::map<std::string, std::pair<CFakeShape*, int>> m_registry;
    std::vector<std::pair<CBaseObject*, uint32_t>> m_draws;
    std::vector<Matrix44> m_draw_worlds;  // the device's world matrix at each draw with a device

private:
    IAnimShapeService* m_previous;
};

} // namespace anim_test
