// The vegetation map's life and model slots: construction with the shader,
// the item transforms and jitter table of Init, the detail models with their
// atom templates, the basis node, and the statistics lines at destruction.
#include "geometry/vegetation/detail_object_map.h"

#include "core/core_imports.h"
#include "foundation/random/msvc_rand.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/model/anim_model.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <cmath>

// Runs a vegetation map from construction to destruction. The constructor joins the scene and
// loads the shader, and the three-argument Init then wipes slots and cells and rebuilds the item
// transforms from the jitter table. Models enter through LoadModelIntoSlot, which fills a slot
// only once the model has loaded and given a render atom. Slot setters ignore an index outside the
// slot array. The renderer is always reached through the scene, so without a scene the shader and
// colour map simply stay unset.
CRTTI CDetailObjectMap::ms_rtti("CDetailObjectMap", sizeof(CDetailObjectMap), &CGeometryNode::ms_rtti);

namespace {

// The initialiser does the registering during static initialisation; the constant itself is never
// read, hence the attribute.
[[maybe_unused]] const int g_detail_object_map_registered = AddSceneLink(RegisterSceneClassFactory<CDetailObjectMap>);

// The process-wide cycle counters of vegetation atom gathering the statistics lines report;
// nothing gathers vegetation atoms yet, so they stay at their start values.
struct t_atom_cycle_stats {
    int32_t min = 0;
    int32_t max = 0;
    double total = 0.0;
    int32_t samples = 0;
};
t_atom_cycle_stats g_DetailObjectGetAtoms;

constexpr float kTwoPi = 6.28318530717958647692f;

}  // namespace

float CDetailObjectMap::GetJitter(int index)
{
    // Built once, on the first call. The fixed seed gives the same table in every run, which
    // matters because item transforms are computed from it and are not stored in the record.
    static const std::vector<float> table = [] {
        std::vector<float> values(kJitterSize);
        MsvcRand rand(1);
        for (float& value : values)
            value = float(rand.Next()) / float(MsvcRand::kMax);
        return values;
    }();
    // The mask works because 1024 is a power of two: index 1025 reads entry 1, and -1 reads entry
    // 1023.
    return table[size_t(index) & (kJitterSize - 1)];
}

// The table starts as 125 x 125 = 15625 null pointers, so each valid column and row has a place,
// and a cell is allocated only when needed.
CDetailObjectMap::CDetailObjectMap(CScene* scene) : CGeometryNode(scene), m_cells(kCellsPerSide * kCellsPerSide)
{
    if (scene)
        scene->AddVegetationMap(this);
    if (CRendDevice* device = Device()) {
        m_shader = device->LoadShader(kShaderPath);
        m_effect = m_shader ? device->GetShaderEffect(m_shader) : nullptr;
    }
}

CDetailObjectMap::~CDetailObjectMap()
{
    NotifyDestroyed();
    // Must run while GetScene() still answers, since Device() finds the renderer through the
    // scene.
    ReleaseDeviceResources();
    ClearContents();
    const t_atom_cycle_stats& stats = g_DetailObjectGetAtoms;
    Log("****** CDetailObjectMap performance stats ******");
    Log("g_DetailObjectGetAtomsMin %d c", stats.min);
    Log("g_DetailObjectGetAtomsMax %d c", stats.max);
    // With no samples the average prints as 0 instead of dividing by zero.
    Log("g_DetailObjectGetAtomsAvg %.3f c", stats.samples ? stats.total / stats.samples : 0.0);
    if (CScene* scene = GetScene())
        scene->RemoveVegetationMap(this);
    m_basis_name = CSharedStr();
}

CRendDevice* CDetailObjectMap::Device()
{
    CScene* scene = GetScene();
    return scene ? GetCoreRendDevice(scene->GetCore()) : nullptr;
}

void CDetailObjectMap::ReleaseDeviceResources()
{
    CRendDevice* device = Device();
    if (device && m_shader)
        device->ReleaseShader(m_shader);
    if (device && m_colour_map != 0 && m_colour_map != kNoTexture)
        device->ReleaseTexture(m_colour_map);
    // Cleared even when there was no device, so a second call has nothing left to release.
    m_shader = 0;
    m_effect = nullptr;
    m_colour_map = 0;
}

void CDetailObjectMap::LoadColourMap()
{
    CRendDevice* device = Device();
    if (!device)
        return;
    if (m_colour_map != 0 && m_colour_map != kNoTexture)
        device->ReleaseTexture(m_colour_map);
    // Reset before the setting is read, so an absent or empty setting leaves the map without a
    // colour texture instead of with a released handle.
    m_colour_map = 0;
    CScene* scene = GetScene();
    const char* name = scene ? scene->GetSettingText(kColourMapSetting) : nullptr;
    if (name && *name)
        m_colour_map = device->LoadTexture(name, 0);
}

CSceneObject* CDetailObjectMap::Clone(CScene*, int) { return nullptr; }

int CDetailObjectMap::CopyFrom(CSceneObject*) { return 0; }

int CDetailObjectMap::GetLocalBounds(Vec3* min, Vec3* max)
{
    // With a cell size of 2 this is 0.5 x 125 x 2 = 125, a box from -125 to 125. Item heights play
    // no part in y.
    const float half = 0.5f * kCellsPerSide * m_cell_size;
    *min = Vec3(-half, -half, -half);
    *max = Vec3(half, half, half);
    return 0;
}

int CDetailObjectMap::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    return 1;
}

// A null name keeps the current one, while an empty basis name replaces it. The cell size must be
// positive and finite; ReadBody checks that before calling.
void CDetailObjectMap::Init(const char* basis_name, const char* object_name, float cell_size)
{
    m_cell_size = cell_size;
    if (object_name)
        SetName(object_name);
    if (basis_name)
        m_basis_name = CSharedStr(basis_name);
    for (t_model_slot& slot : m_slots) {
        slot.name = CSharedStr();
        slot.model.reset();
        slot.param_a = 100.0f;
        slot.param_b = 350.0f;
        // The heights are reset here because ClearModelSlot leaves them alone.
        slot.height_min = slot.height_max = 0.0f;
    }
    for (std::unique_ptr<t_cell>& cell : m_cells)
        cell.reset();
    m_cell_count = 0;
    // Each position's turn about y and its scale come from three jitter values; its offset is the
    // middle of its sixteenth of the cell.
    const float s = cell_size;
    for (int p = 0; p < kPositions; ++p) {
        // i steps along z and j along x. For p = 6 and a cell size of 16, i = 1 and j = 2, giving
        // x = 2.5 and z = 1.5.
        const int i = p / 4, j = p % 4;
        // Position p uses entries 3p to 3p + 2, so the sixteen positions read entries 0 to 47.
        // Jitter runs from 0 to 1, giving a full turn at most and scales from 1 to 1.5.
        const float angle = kTwoPi * GetJitter(3 * p);
        const float a = 1.0f + GetJitter(3 * p + 1) / 2.0f;
        const float b = 1.0f + GetJitter(3 * p + 2) / 2.0f;
        const float c = std::cos(angle), sn = std::sin(angle);
        Matrix44& m = m_item_tm[p];
        m.SetIdentity();
        // The factor a scales x and z alike, so the turn about y does not skew the model; b
        // stretches the height alone.
        m.m[0] = a * c;
        m.m[2] = a * sn;
        m.m[5] = b;
        m.m[8] = -a * sn;
        m.m[10] = a * c;
        m.SetTranslation(Vec3(j * s / 16.0f + s / 32.0f, 0.0f, i * s / 16.0f + s / 32.0f));
    }
}

int CDetailObjectMap::Draw(CRendDevice*, CBaseObject*, CBaseObject*, int32_t, float) { return m_effect ? 1 : 0; }

CGeometryNode* CDetailObjectMap::GetBasisNode()
{
    const char* name = m_basis_name.GetText();
    if (!name || !*name || !GetScene())
        return nullptr;
    // A name that finds nothing also casts to null, so it reports the same error as an object of
    // another type.
    auto* node = dynamic_cast<CGeometryNode*>(GetScene()->FindObject(name));
    if (!node)
        Error("Detail-map basis must be geometry node");
    return node;
}

int CDetailObjectMap::SetBasisName(const char* name)
{
    m_basis_name = CSharedStr(name ? name : "");
    return 1;
}

void CDetailObjectMap::SetSlotParamA(int slot, float value)
{
    if (SlotIndexValid(slot))
        m_slots[slot].param_a = value;
}

void CDetailObjectMap::SetSlotParamB(int slot, float value)
{
    if (SlotIndexValid(slot))
        m_slots[slot].param_b = value;
}

void CDetailObjectMap::SetSlotHeightMin(int slot, float value)
{
    if (SlotIndexValid(slot))
        m_slots[slot].height_min = value;
}

void CDetailObjectMap::SetSlotHeightMax(int slot, float value)
{
    if (SlotIndexValid(slot))
        m_slots[slot].height_max = value;
}

int CDetailObjectMap::SetModelSlot(int slot, const char* model_name, float param_a, float param_b, float lowest,
                                   float highest)
{
    if (!LoadModelIntoSlot(slot, model_name))
        return 0;
    // Set after loading, because loading clears the slot and puts the first two values back to 100
    // and 350.
    SetSlotParamA(slot, param_a);
    SetSlotParamB(slot, param_b);
    SetSlotHeightMin(slot, lowest);
    SetSlotHeightMax(slot, highest);
    return 1;
}

int CDetailObjectMap::LoadModelIntoSlot(int slot, const char* model_name)
{
    if (!SlotIndexValid(slot) || !model_name)
        return 0;
    // Held locally until every check passes, so an early return frees the new model and leaves the
    // slot's old one in place.
    std::unique_ptr<CAnimModel> model(NewSceneObject<CAnimModel>(GetScene()));
    if (!model || !model->LoadModel(model_name))
        return 0;
    CRenderAtom atom;
    CRenderAtomRequest request;
    request.out = &atom;
    // There is room for a single atom, the one the slot keeps as its template.
    request.capacity = 1;
    if (!model->GetRenderAtoms(&request) || request.count < 1)
        return 0;
    ClearModelSlot(slot);
    t_model_slot& target = m_slots[slot];
    target.name = CSharedStr(model_name);
    // Moving the pointer leaves the model at its address, so the atom copied below still matches
    // it.
    target.model = std::move(model);
    target.atom = atom;
    return 1;
}

int CDetailObjectMap::ClearModelSlot(int slot)
{
    if (!SlotIndexValid(slot))
        return 0;
    t_model_slot& target = m_slots[slot];
    target.name = CSharedStr();
    target.model.reset();
    target.param_a = 100.0f;
    target.param_b = 350.0f;
    return 1;
}

int CDetailObjectMap::FindFreeModelSlot() const
{
    for (int slot = 0; slot < kModelSlots; ++slot) {
        // A slot counts as free by its name alone, whether the text is null or empty.
        const char* name = m_slots[slot].name.GetText();
        if (!name || !*name)
            return slot;
    }
    return -1;
}

void CDetailObjectMap::ClearContents()
{
    for (int slot = 0; slot < kModelSlots; ++slot)
        ClearModelSlot(slot);
    for (std::unique_ptr<t_cell>& cell : m_cells)
        cell.reset();
    m_cell_count = 0;
}

// Each cell counts at its packed size of 592 bytes, so ten cells add 5920 to the size of the
// object itself.
int32_t CDetailObjectMap::GetMemSize() const { return m_cell_count * kCellRecordBytes + int32_t(sizeof(*this)); }
