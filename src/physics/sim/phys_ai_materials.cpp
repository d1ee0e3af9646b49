/*
 * Looks up a texture's material value in its configuration and reads integers out of data
 * containers. A container obtained from AcquireContainer is handed to GetContainerInt and finally
 * to ReleaseContainer. The core's services are fetched again on every call, and a missing link in
 * the chain gives null or 0 instead of an error. Integer reads go in two steps: the record's
 * layout locates the field, then the field's type decides how its bytes are widened.
 */
#include "physics/sim/phys_ai_materials.h"

#include "core/datamgr/data_container.h"
#include "core/datamgr/dc_mgr.h"
#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_typedef.h"
#include "core/server/engine_core.h"
#include "foundation/values/value_pair.h"
#include "render/rend_device.h"
#include "render/texture/tex_server.h"

#include <cstring>

namespace {

// The field of the container's first record (in full-name order) whose value name is the key:
// its first field; *slot points at its bytes. Null when the container has no such record.
const CDDE_Layout::t_field* ContainerRecordField(CDataContainer* container, const char* key, const uint8_t** slot)
{
    CDDE_Interface* carrier = container ? container->GetDDEInterface() : nullptr;
    // dynamic_cast of null gives null, so a missing container, a missing interface and a store of
    // another class all end in the one test below.
    auto* store = dynamic_cast<CDDE_Records*>(carrier ? carrier->GetRecordStore() : nullptr);
    if (!store || !key)
        return nullptr;
    for (const CDDE_Records::t_record& record : store->GetRecords()) {
        // The match is exact, including case.
        if (std::strcmp(record.ValueName(), key) != 0)
            continue;
        const CDDE_TypeDef* type = record.ext->FindValueType(key);
        const CDDE_Layout* layout = type ? type->m_layout.get() : nullptr;
        const CDDE_Layout::t_field* found = layout ? layout->GetField(0) : nullptr;
        if (found)
            *slot = record.buffer + found->offset;
        // The first record with the name decides: if it has no type, layout or field the result is
        // null and later records are not tried. *slot is set only along with a non-null result.
        return found;
    }
    return nullptr;
}

// An integer field's value → 1; 0 for a field of another type.
int ReadContainerInteger(const CDDE_Layout::t_field& field, const uint8_t* slot, int32_t* out)
{
    // Narrow values keep their own signedness: the byte 0xFF gives -1 as DDE_INT8 and 255 as
    // DDE_UINT8. The bytes are copied with memcpy because a field's offset need not suit the
    // alignment of its type.
    switch (field.type) {
    case DDE_INT8: {
        int8_t v;
        std::memcpy(&v, slot, sizeof(v));
        *out = v;
        return 1;
    }
    case DDE_INT16: {
        int16_t v;
        std::memcpy(&v, slot, sizeof(v));
        *out = v;
        return 1;
    }
    case DDE_UINT8:
        *out = slot[0];
        return 1;
    case DDE_UINT16: {
        uint16_t v;
        std::memcpy(&v, slot, sizeof(v));
        *out = v;
        return 1;
    }
    case DDE_INT32:
    case DDE_UINT32:
    case DDE_BOOL:
        // The four bytes are copied unchanged, so a DDE_UINT32 above 0x7FFFFFFF comes out
        // negative: 0xFFFFFFFF reads as -1.
        std::memcpy(out, slot, sizeof(*out));
        return 1;
    default:
        return 0;
    }
}

} // namespace

const char* CCoreAIMaterialSource::GetAIMaterialValue(const char* texture)
{
    CRendDevice* device = GetCoreRendDevice(m_core);
    CTextureServer* textures = device ? device->GetTextureServer() : nullptr;
    CCIDValuePair* config = textures && texture ? textures->GetConfig(texture) : nullptr;
    const char* value = nullptr;
    return config && config->GetString("ai_material", &value) ? value : nullptr;
}

CDataContainer* CCoreAIMaterialSource::AcquireContainer(const char* path)
{
    CDCMgr* containers = m_core ? m_core->GetDCMgr() : nullptr;
    return containers ? containers->AcquireDC(path) : nullptr;
}

int CCoreAIMaterialSource::GetContainerInt(CDataContainer* container, const char* key, int32_t* out)
{
    const uint8_t* slot = nullptr;
    const CDDE_Layout::t_field* field = ContainerRecordField(container, key, &slot);
    return field ? ReadContainerInteger(*field, slot, out) : 0;
}

void CCoreAIMaterialSource::ReleaseContainer(CDataContainer* container)
{
    if (CDCMgr* containers = m_core ? m_core->GetDCMgr() : nullptr)
        containers->ReleaseDC(container);
}
