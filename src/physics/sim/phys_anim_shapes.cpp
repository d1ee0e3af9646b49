/*
 * Lets animated objects find, create, read, register, draw and release collision shapes without
 * knowing the physics classes. Shapes travel as CBaseObject pointers and are cast back here, while
 * the engine is looked up from the core on each call that needs it. A shape is either acquired by
 * name from the registry or created, filled by ReadShape and then registered. Both ways end in
 * ReleaseShape, which finds out whether the registry or the caller holds the shape.
 */
#include "physics/sim/phys_anim_shapes.h"

#include "anim/anim_imports.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/rtti.h"
#include "physics/iface/phys_obj.h"
#include "physics/iface/phys_shape.h"
#include "physics/iface/phys_sim.h"

namespace {

// The core's physics engine when the class registry says it is a CPhysicsSim; null otherwise.
CPhysicsSim* EngineOf(CEngineCore* core)
{
    // The cast to CBaseObject is what gives access to GetRTTI; the static_cast below relies on the
    // class check before it.
    auto* engine = dynamic_cast<CBaseObject*>(core ? core->GetPhysics() : nullptr);
    return engine && IsKindOfClass(engine->GetRTTI(), "CPhysicsSim") ? static_cast<CPhysicsSim*>(engine) : nullptr;
}

// The cast is unchecked, so callers must pass a real shape; of the methods here, BindShape alone
// tests the class first.
CPhysCDShape* AsShape(CBaseObject* shape) { return static_cast<CPhysCDShape*>(shape); }

// The model's meshes by their names in the model, for a shape's definition.
class CLookupResolver : public IMeshResolver {
public:
    explicit CLookupResolver(const IAnimShapeService::t_mesh_lookup& lookup) : m_lookup(lookup) {}
    CMesh* Resolve(const char* name) override { return m_lookup(name); }

private:
    // Only a reference is kept, so the lookup must outlive the resolver. ReadShape ensures this by
    // making the resolver a local of the call.
    const IAnimShapeService::t_mesh_lookup& m_lookup;
};

class CPhysAnimShapeService : public IAnimShapeService {
public:
    CBaseObject* AcquireShape(CEngineCore* core, const char* name) override
    {
        CPhysicsSim* engine = EngineOf(core);
        return engine && name ? engine->AddRefCDShape(name) : nullptr;
    }
    CBaseObject* CreateShape(CEngineCore* core, const char* name, const char* source_name) override
    {
        CPhysicsSim* engine = EngineOf(core);
        // The new shape is named but not entered in the registry; that takes a separate
        // RegisterShape call.
        CPhysCDShape* shape = engine ? engine->CreateCDShape(0) : nullptr;
        if (shape) {
            shape->SetName(name);
            shape->SetSourceName(source_name);
        }
        return shape;
    }
    int ReadShape(CBaseObject* shape, CIStream* stream, const t_mesh_lookup& meshes) override
    {
        CLookupResolver resolver(meshes);
        return AsShape(shape)->Read(stream, &resolver);
    }
    int IsShapeUsable(CBaseObject* shape) override { return AsShape(shape)->Validate(); }
    int RegisterShape(CEngineCore* core, CBaseObject* shape) override
    {
        CPhysicsSim* engine = EngineOf(core);
        return engine ? engine->RegisterCDShape(AsShape(shape)) : 0;
    }
    void ReleaseShape(CEngineCore* core, CBaseObject* shape) override
    {
        // A shape the registry does not hold under its name is the caller's alone.
        CPhysicsSim* engine = EngineOf(core);
        const char* name = AsShape(shape)->GetName();
        // The pointer is compared as well as the name: another shape may be registered under the
        // same name, and releasing by name alone would then give up that one.
        if (engine && name && engine->FindCDShape(name) == shape)
            engine->ReleaseCDShape(name);
        else
            delete shape;
    }
    const char* GetShapeName(CBaseObject* shape) override { return AsShape(shape)->GetName(); }
    const char* GetShapeSourceName(CBaseObject* shape) override { return AsShape(shape)->GetSourceName(); }
    int WriteShape(CBaseObject* shape, COStream* stream) override { return AsShape(shape)->Write(stream); }
    void DrawShape(CBaseObject* shape, CRendDevice* device, uint32_t colour) override
    {
        // DebugDraw takes a pointer, where null means its default colour. Passing an address keeps
        // colour 0 as 0 instead of turning it into white.
        const int value = static_cast<int>(colour);
        AsShape(shape)->DebugDraw(device, &value);
    }
    int BindShape(CBaseObject* shape, CPhysObjBase* object) override
    {
        return shape && object && IsKindOfClass(shape->GetRTTI(), "CPhysCDShape") ? object->SetCDShape(AsShape(shape))
                                                                                    : 0;
    }
};

} // namespace

IAnimShapeService* PhysicsAnimShapeService()
{
    // Constructed on the first call and shared by all later ones; callers must not delete it.
    static CPhysAnimShapeService service;
    return &service;
}
