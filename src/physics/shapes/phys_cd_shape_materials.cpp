// The AI material table of a collision shape: entries named after textures, resolved through the
// material source, and the per-mesh face maps that point faces at entries.
#include "physics/iface/phys_shape.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A material's "ai_material" value names a definition inside the materials folder: values that
// climb out of it ("..") or name a drive or a root of their own are refused.
bool IsAcceptedMaterialValue(const char* value)
{
    // A value such as stone\wall passes; an empty one, \stone, C:stone and ..\stone do not. Two
    // dots in a row are refused anywhere, even inside a name.
    return value[0] != '\0' && value[0] != '\\' && value[0] != '/' && !std::strchr(value, ':') &&
           !std::strstr(value, "..");
}

} // namespace

// Containers still held go back through the material source, so that source has to outlive the
// shape or the materials must be cleared first.
CPhysCDShape::~CPhysCDShape()
{
    ClearMaterials();
}

const char* CPhysCDShape::GetMaterialName(int index)
{
    const t_material_info* entry = GetMaterialInfo(index);
    return entry ? entry->m_name.GetText() : nullptr;
}

const CPhysCDShape::t_material_info* CPhysCDShape::GetMaterialInfo(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_materials.size()))
        return nullptr;
    return m_materials[static_cast<size_t>(index)].get();
}

// The face map gives an entry index, and the entry gives the answers. Each output pointer may be
// null, and none is written when the result is 0, be it for a mesh or face out of range, a face
// without material or an index past the table.
int CPhysCDShape::GetTriangleMaterial(int mesh, int face, int* ai, CDataContainer** definition, const char** name)
{
    if (mesh < 0 || mesh >= static_cast<int>(m_face_material_maps.size()))
        return 0;
    const std::vector<uint8_t>& map = m_face_material_maps[static_cast<size_t>(mesh)];
    if (face < 0 || face >= static_cast<int>(map.size()))
        return 0;
    const uint8_t index = map[static_cast<size_t>(face)];
    const t_material_info* entry = index == kNoMaterial ? nullptr : GetMaterialInfo(index);
    if (!entry)
        return 0;
    if (ai)
        *ai = entry->m_ai;
    if (definition)
        *definition = entry->m_container;
    if (name)
        *name = entry->m_name.GetText();
    return 1;
}

// Drops the face maps as well, whereas SetMaterials replaces the entries alone and leaves existing
// maps pointing into the new table by position.
int CPhysCDShape::ClearMaterials()
{
    ReleaseMaterialEntries();
    m_face_material_maps.clear();
    return 1;
}

int CPhysCDShape::SetMaterials(const char* const* names, int count, IAIMaterialSource* source)
{
    // Has to come before the new source is stored: the old containers are released through the old
    // source.
    ReleaseMaterialEntries();
    m_material_source = source;
    for (int i = 0; names && i < count; ++i) {
        auto entry = std::make_unique<t_material_info>();
        // A null name still takes an entry, which keeps entry i in step with names[i] for the face
        // maps.
        entry->m_name = names[i];
        if (source && names[i])
            LookUpAIMaterial(*entry, *source);
        m_materials.push_back(std::move(entry));
    }
    return 1;
}

int CPhysCDShape::SetFaceMaterialMap(int mesh, const uint8_t* faces, int count)
{
    if (mesh < 0 || count < 0)
        return 0;
    const size_t slot = static_cast<size_t>(mesh);
    // Clearing a mesh that has no slot needs no work. Setting mesh 4 in an empty table makes five
    // slots, and the empty ones before it report no material.
    if (slot >= m_face_material_maps.size()) {
        if (!faces)
            return 1;
        m_face_material_maps.resize(slot + 1);
    }
    // A null faces empties the slot, whatever the count says.
    m_face_material_maps[slot].assign(faces ? faces : nullptr, faces ? faces + count : nullptr);
    return 1;
}

// Finds the entry by name without regard to case, or appends one. The returned index stays good
// until the entries are released, since new ones are only added at the end.
uint8_t CPhysCDShape::MaterialEntryOf(const char* name)
{
    if (!name || !name[0])
        return kNoMaterial;
    for (size_t i = 0; i < m_materials.size(); ++i) {
        const char* entry = m_materials[i]->m_name.GetText();
        if (entry && strcasecmp(entry, name) == 0)
            return static_cast<uint8_t>(i);
    }
    // kNoMaterial is reserved for faces without material, so this method adds no entry that would
    // get that index.
    if (m_materials.size() >= kNoMaterial)
        return kNoMaterial;
    auto entry = std::make_unique<t_material_info>();
    entry->m_name = name;
    // Uses the source of the last SetMaterials; without one the entry has a name only.
    if (m_material_source)
        LookUpAIMaterial(*entry, *m_material_source);
    m_materials.push_back(std::move(entry));
    return static_cast<uint8_t>(m_materials.size() - 1);
}

// The source is forgotten last because the loop needs it to give the containers back.
void CPhysCDShape::ReleaseMaterialEntries()
{
    for (const std::unique_ptr<t_material_info>& entry : m_materials)
        if (entry->m_container && m_material_source)
            m_material_source->ReleaseContainer(entry->m_container);
    m_materials.clear();
    m_material_source = nullptr;
}

// On any failure the entry stays in the table with its name but no container. A container is kept
// only with a nonzero AI number, and ReleaseMaterialEntries later gives it back.
void CPhysCDShape::LookUpAIMaterial(t_material_info& entry, IAIMaterialSource& source)
{
    const char* material = entry.m_name.GetText();
    const char* value = material ? source.GetAIMaterialValue(material) : nullptr;
    if (!value)
        return;
    char path[kMaxMaterialPath];
    // The value stone becomes Materials\stone.dc_def. A refused value gives -1, and snprintf
    // returns the full length needed, so the one test below catches both refusal and a path cut
    // short.
    const int length = IsAcceptedMaterialValue(value)
                           ? std::snprintf(path, sizeof(path), "Materials\\%s%s", value, ".dc_def")
                           : -1;
    if (length < 0 || length >= static_cast<int>(sizeof(path))) {
        // Logged once per shape; later refusals are silent but still leave their entries without a
        // container.
        if (!m_path_refusal_logged)
            Error("CD-shape \"%s\": material \"%s\" names the AI material \"%s\", which is no file of the materials "
                  "folder",
                  GetName() ? GetName() : "", material, value);
        m_path_refusal_logged = true;
        return;
    }
    CDataContainer* container = source.AcquireContainer(path);
    if (!container)
        return;
    // Zero means no usable material here, whether it was read or is left from this start value.
    int32_t ai = 0;
    source.GetContainerInt(container, "AI", &ai);
    if (ai != 0) {
        entry.m_container = container;
        entry.m_ai = ai;
        return;
    }
    // The entry has not taken the container, so it must be released here or nothing would release
    // it later.
    source.ReleaseContainer(container);
    Error("Invalid material info : \"%s\"->\"%s\"->\"%s\"", material, "ai_material", value);
}
