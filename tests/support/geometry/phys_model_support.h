// What the model physics tests need beside the fake simulation context: a record service whose
// stores answer only the physics record ("CGeometryNode"."physics") with the bytes a test gives
// each node, and a shape service that makes recording collision shapes of the physics
// interface for the shapes of the models it reads (definition "{" INTEGER usable, STRING mesh "}"),
// or plain objects for shapes whose name holds kForeignShape.
#pragma once

#include "anim/anim_imports.h"
#include "foundation/object/dde_interface.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {

class CPhysRecordService : public IDDE_RecordService {
public:
    // Installs itself; the destructor uninstalls it.
    CPhysRecordService();
    ~CPhysRecordService() override;
    CPhysRecordService(const CPhysRecordService&) = delete;
    CPhysRecordService& operator=(const CPhysRecordService&) = delete;

    std::unique_ptr<CDDE_RecordStore> CreateStore(CDDE_Interface& carrier) override;
    // Gives the carrier the physics record of these bytes (its store made when missing).
    void SetRecord(CDDE_Interface* carrier, std::vector<uint8_t> bytes);

    std::map<CDDE_Interface*, std::vector<uint8_t>> m_records;

private:
    IDDE_RecordService* m_previous;
};

// The bytes of a physics record: kind, the ten values, the option byte.
std::vector<uint8_t> PhysRecordBytes(uint32_t kind, const std::vector<float>& values = {}, uint8_t options = 0);

class CPhysShapeService : public IAnimShapeService {
public:
    static constexpr const char* kForeignShape = "foreign";

    // Installs itself; the destructor puts the previous service back and deletes what is left.
    CPhysShapeService();
    ~CPhysShapeService() override;
    CPhysShapeService(const CPhysShapeService&) = delete;
    CPhysShapeService& operator=(const CPhysShapeService&) = delete;

    CBaseObject* AcquireShape(CEngineCore* core, const char* name) override;
    CBaseObject* CreateShape(CEngineCore* core, const char* name, const char* source_name) override;
    int ReadShape(CBaseObject* shape, CIStream* stream, const t_mesh_lookup& meshes) override;
    int IsShapeUsable(CBaseObject*) override { return 1; }
    int RegisterShape(CEngineCore* core, CBaseObject* shape) override;
    void ReleaseShape(CEngineCore* core, CBaseObject* shape) override;
    const char* GetShapeName(CBaseObject* shape) override;
    const char* GetShapeSourceName(CBaseObject*) override { return nullptr; }
    int WriteShape(CBaseObject*, COStream*) override { return 0; }
    void DrawShape(CBaseObject*, CRendDevice*, uint32_t) override {}
    // The recording shapes bind (a "foreign" one does not).
    int BindShape(CBaseObject* shape, CPhysObjBase* object) override;

private:
    struct t_entry {
        CBaseObject* shape = nullptr;
        int refs = 0;
    };
    IAnimShapeService* m_previous;
    std::map<CBaseObject*, std::string> m_names;
    std::map<std::string, t_entry> m_registry;
};

} // namespace geometry_test
