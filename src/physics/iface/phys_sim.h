// The physics engine component: made by the core under the factory name its variable
// "physics_engine_factory" holds, handed to every subsystem that needs physics. The base does no
// simulation: it keeps the registry of named collision shapes with reference counts and the table
// of physical materials, and declares the creation of simulation contexts and shapes, which a
// physics plug-in's engine overrides (the base answers null).
//
// Lifecycle: created at core start-up (after the animation engine) by the factory
// "default_physics_engine" of the physics library, when it loads the materials once; lives until
// core shutdown. The core hands it out as its CPhysicsEngineIface. A shape is created by
// CreateCDShape (the caller owns it), registered with count 1, counted up by AddRefCDShape and
// down by ReleaseCDShape, and deleted by the release that brings it to 0. Destroying the engine
// deletes the materials but no shape.
// Virtual slots keep their numbers (comments).
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/rtti/rtti.h"
#include "foundation/strings/shared_str.h"
#include "physics/iface/phys_shape.h"
#include "physics/iface/phys_types.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEngineCore;
class CIStream;

// Registered as "CPhysicsSim" (parent CBaseObject).
class CPhysicsSim : public CBaseObject, public CPhysicsEngineIface {
    CV_DECLARE_RTTI()

public:
    // A physical material, owned by the engine.
    struct t_phys_material {
        CSharedStr m_id;
        float m_friction = 0.0f;
        float m_restitution = 0.0f;
        int16_t m_index = -1;  // position in ID order once loading ends
        int32_t m_color = -1;  // as written in the file
    };
    // Most materials the table holds.
    static constexpr int kMaxMaterials = 0xfffd;

    // Byte-wise (case-sensitive) order of the registries' keys.
    struct t_key_less {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    struct t_shape_entry {
        CPhysCDShape* shape = nullptr;
        int32_t ref_count = 0;
    };
    // The materials file, opened through the core.
    static constexpr const char* kMaterialsPath = "DATA\\PHYSICS\\materials.def";

    // Loads the materials through the core (none without a core); the core is not kept.
    explicit CPhysicsSim(CEngineCore* core = nullptr) { LoadMaterialDEFs(core); }
    CPhysicsSim(const CPhysicsSim&) = delete;
    CPhysicsSim& operator=(const CPhysicsSim&) = delete;
    // Deletes the materials; registered shapes stay (their counts decide).
    ~CPhysicsSim() override
    {
        for (auto& [id, material] : m_materials)
            delete material;
    }

    // 1: a new simulation context, owned by the caller; null here, said once in the log.
    virtual CPhysSimCtx* CreateSimCtx();
    // 2: a new unnamed, unregistered shape of the kind (0 rigid), owned by the caller; null here.
    virtual CPhysCDShape* CreateCDShape(int /*kind*/) { return nullptr; }
    // 3: the registered shape with its count raised by 1; null when the name is not registered.
    virtual CPhysCDShape* AddRefCDShape(const char* name)
    {
        auto it = name ? m_shapes.find(name) : m_shapes.end();
        if (it == m_shapes.end())
            return nullptr;
        ++it->second.ref_count;
        return it->second.shape;
    }
    // 4: lowers the count; the release that reaches 0 unregisters and deletes the shape → 1;
    // 0 when the name is not registered.
    virtual int ReleaseCDShape(const char* name)
    {
        auto it = name ? m_shapes.find(name) : m_shapes.end();
        if (it == m_shapes.end())
            return 0;
        if (--it->second.ref_count == 0) {
            CPhysCDShape* shape = it->second.shape;
            m_shapes.erase(it);
            delete shape;
        }
        return 1;
    }
    // 5: lookup only; null when absent.
    virtual CPhysCDShape* FindCDShape(const char* name)
    {
        auto it = name ? m_shapes.find(name) : m_shapes.end();
        return it == m_shapes.end() ? nullptr : it->second.shape;
    }
    // 6: registers the shape under a copy of its GetName() text (a later rename leaves the key as
    // it was) with count 1 → 1; 0 and nothing changed when the name is taken or missing (the
    // caller keeps the shape).
    virtual int RegisterCDShape(CPhysCDShape* shape)
    {
        const char* name = shape->GetName();
        if (!name || m_shapes.count(name))
            return 0;
        m_shapes.emplace(name, t_shape_entry{shape, 1});
        return 1;
    }
    // 7: the number of registered shapes.
    virtual int GetCDShapeCount() { return static_cast<int>(m_shapes.size()); }
    // 8: the shapes with their counts and the materials, one line each through out->Log.
    virtual void Dump(CBaseObject* out)
    {
        out->Log("--------- Physics Manager dump ---------");
        out->Log("--------- %d CD-shapes ---------", GetCDShapeCount());
        for (const auto& [name, entry] : m_shapes)
            out->Log("CD-Shape \"%s\" , ref_cnt %d", name.c_str(), entry.ref_count);
        out->Log("--------- %d materials ---------", static_cast<int>(m_materials.size()));
        for (const auto& [id, material] : m_materials)
            out->Log("Material #%d, \"%s\"", material->m_index, material->m_id.GetTextOrEmpty());
    }

    // Where shapes look their AI materials up (SetMaterials); null when the engine has none (the
    // engine of the core's factory has the core's).
    IAIMaterialSource* GetAIMaterialSource() { return m_ai_materials.get(); }
    void SetAIMaterialSource(std::unique_ptr<IAIMaterialSource> source) { m_ai_materials = std::move(source); }

    // The core's component interface: the engine answers for CPhysicsEngineIface.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // The physics dump (Dump above) into the core's log.
    void Dump(CEngineCore* core) override;

    // Loads the materials file through the core's token streams → 1 on success or when there is
    // none (or no core), 0 after a syntax error.
    int LoadMaterialDEFs(CEngineCore* core);
    // Parses the stream, numbers the materials in ID order and logs "%d physical material(s)
    // loaded" → the parse result; 1 and nothing logged for a null stream.
    int LoadMaterialDEFs(CIStream* stream);
    // Parses material blocks from an open token stream (text or binarized, read with the lexer of
    // its form) → 1 at its end, 0 on a syntax error; the blocks completed before it stay.
    int ParseMaterialDEFs(CIStream* stream);
    // The material of a 16-bit index; null out of range.
    const t_phys_material* GetMaterialByIndex(int index) const
    {
        if (index < 0 || index >= static_cast<int>(m_material_list.size()))
            return nullptr;
        return m_material_list[static_cast<size_t>(index)];
    }
    // The material of an ID (byte-wise); null when absent.
    const t_phys_material* FindMaterial(const char* id) const
    {
        auto it = m_materials.find(id);
        return it == m_materials.end() ? nullptr : it->second;
    }

protected:
    // Gives every material its index in ID order and rebuilds m_material_list.
    void IndexMaterials();
    // Enters the block's record under its ID, replacing a material of the same ID → 1; 0 (record
    // deleted) when the table is full.
    int AddMaterial(t_phys_material* material);

    // Keys are copies of the names; std::string orders byte-wise, as strcmp does.
    std::map<std::string, t_shape_entry, std::less<>> m_shapes;
    std::map<const char*, t_phys_material*, t_key_less> m_materials;
    std::vector<t_phys_material*> m_material_list;

private:
    std::unique_ptr<IAIMaterialSource> m_ai_materials;
    bool m_said_no_ctx = false;  // CreateSimCtx logged that it makes none
    bool m_said_full = false;    // AddMaterial logged the full table
};

inline CRTTI CPhysicsSim::ms_rtti("CPhysicsSim", sizeof(CPhysicsSim), &CBaseObject::ms_rtti);
