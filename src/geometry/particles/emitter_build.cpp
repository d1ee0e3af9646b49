/*
 * Finds an emitter's stored record and turns it into a particle emitter. FindEmitterRecord yields
 * the bytes and their size, which BuildParticleEmitter takes to decode the definition, create the
 * domain and join them in the emitter. Problems go to the reporter's Error output, but only a
 * missing or short record prevents an emitter from being made.
 */
#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_typedef.h"
#include "foundation/object/base_object.h"
#include "foundation/object/dde_interface.h"
#include "geometry/particles/particle_emitter.h"

#include <cstdio>

namespace {

constexpr const char* kEmitterExtension = "CParticleSys2";

} // namespace

const uint8_t* FindEmitterRecord(CDDE_Interface& carrier, int index, int32_t* size)
{
    *size = 0;
    char value[16];
    // Index 3 looks up the value "emitter3".
    std::snprintf(value, sizeof value, "emitter%d", index);
    CDDE_RecordStore* store = carrier.GetRecordStore();
    const uint8_t* record = store ? store->FindValue(kEmitterExtension, value) : nullptr;
    CDDE_ObjExt* extension = record ? store->FindExtension(kEmitterExtension) : nullptr;
    // The size comes from the value type's layout, so a record without a type or layout counts as
    // not found and *size stays 0.
    const CDDE_TypeDef* type = extension ? extension->FindValueType(value) : nullptr;
    if (!type || !type->m_layout)
        return nullptr;
    *size = type->m_layout->GetSize();
    return record;
}

std::unique_ptr<CParticleEmitter> BuildParticleEmitter(CBaseObject& reporter, int index, const uint8_t* record,
                                                       int32_t size, const char* name, const char* second_name)
{
    // A missing record gives null without a report, unlike one that is too short.
    if (!record)
        return nullptr;
    name = name ? name : "";
    second_name = second_name ? second_name : "";
    EmitterDef def;
    if (!ReadEmitterDef(record, size, &def)) {
        reporter.Error("Particle system \"%s\"::emitter#%d(%s): emitter record of %d bytes, %d expected", name, index,
                       second_name, size, kEmitterDefSize);
        return nullptr;
    }
    // Read separately, as ReadEmitterDef does not fill the texture; its size check must have
    // passed first.
    def.texture = ReadEmitterTexture(record);
    std::unique_ptr<EmissionDomain> domain = CreateEmissionDomain(def);
    auto emitter = std::make_unique<CParticleEmitter>(def, std::move(domain));
    if (emitter->HasZeroDuration())
        reporter.Error("Particle system \"%s\"::emitter#%d(%s): continous emitter with zero life time", name, index,
                       second_name);
    // Asks the emitter because the local pointer was moved from. The emitter is still returned, so
    // callers must expect one with a null domain.
    if (!emitter->GetDomain())
        reporter.Error("Particle system \"%s\"::emitter#%d(%s): emitter domain type not supported", name, index,
                       second_name);
    return emitter;
}
