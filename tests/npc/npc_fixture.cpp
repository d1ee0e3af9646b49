/*
 * Reads the engine's record definitions, then builds test items and writes their record fields by
 * name. A write goes through the lookup that finds the record buffer and the field's layout, so
 * size and offset come from the loaded definitions and not from C++ structs. That is why the
 * definitions are loaded in SetUp before a test makes an item. Teardown undoes the borrowing in
 * reverse: characters first, then the engine's pointer to the prefab manager, then the model
 * fixture.
 */
#include "npc_fixture.h"

#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_typedef.h"
#include "core/dde/dde_types.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace npc_test {

// The hands are a second base, placed at an offset inside the object, so the type record needs
// that offset to convert between the two pointers.
CRTTI CArmedAgent::ms_rtti("CTestArmedAgent", sizeof(CArmedAgent), &CAgent::ms_rtti, &CCustomBaseAgent::ms_rtti,
                           BaseOffsetOf<CArmedAgent, CCustomBaseAgent>());
CRTTI CTestPlayer::ms_rtti("CCustomPlayer", sizeof(CTestPlayer), &CArmedAgent::ms_rtti);

namespace {

std::string EngineDefinitions()
{
    // Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
    // text here.
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/DDE/engine.dde", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The field's slot in the object's record (created with its defaults), and its type.
uint8_t* NpcFieldSlot(CSceneObject* object, const char* extension, const char* value, const char* field, int* type)
{
    uint8_t* buffer = object->GetNodeData(extension, value);
    CDDE_ObjExt* ext = buffer ? object->FindExtension(extension) : nullptr;
    CDDE_TypeDef* def = ext ? ext->FindValueType(value) : nullptr;
    const CDDE_Layout::t_field* slot = def && def->m_layout ? def->m_layout->FindField(field) : nullptr;
    // A misspelt name fails the test here but doesn't stop it, so callers must still handle the
    // null result. The type is left unwritten then.
    EXPECT_NE(slot, nullptr) << extension << "." << value << "." << field;
    if (!slot)
        return nullptr;
    *type = slot->type;
    return buffer + slot->offset;
}

}  // namespace

CBaseObject* CTestPrefabs::LoadPrefab(CBaseObject*, const char* name, uint32_t)
{
    // The request is recorded before the maker is consulted, so a load that yields null is listed
    // too.
    loaded.push_back(name ? name : "");
    CSceneObject* made = make && name ? make(name) : nullptr;
    if (made)
        made->SetPrefabName(name);
    return made;
}

void NpcTest::SetUp()
{
    ModelObjectTest::SetUp();
    ASSERT_EQ(DefineExtensions(EngineDefinitions()), 1) << TakeErrors();
    m_engine->m_prefabs = &m_prefabs;
    TakeLines();
}

void NpcTest::TearDown()
{
    // The qualified name bypasses virtual dispatch: just the hands' cleanup runs here, while the
    // fixture's objects still exist.
    for (CArmedAgent* agent : m_characters)
        agent->CCustomBaseAgent::OnDestroy();
    m_characters.clear();
    // The manager is a member of this fixture, so the engine must let go of it before the base
    // teardown.
    m_engine->m_prefabs = nullptr;
    ModelObjectTest::TearDown();
}

CItemModel* NpcTest::Item(const std::string& name, const std::string& extension, int category, int index,
                          const std::string& id, bool stored)
{
    CItemModel* item = nullptr;
    if (stored) {
        item = Make<CItemModel>(name);
    } else {
        // An unstored item is owned by the fixture through m_owned but isn't registered the way
        // Make does it.
        item = NewSceneObject<CItemModel>(m_scene.get());
        item->SetName(name.c_str());
        m_owned.emplace_back(item);
    }
    EXPECT_EQ(item->Build(m_skeleton), 1);
    item->extension = extension;
    SetText(item, "CGeometryNode", "ai_manipulate", "ref_name", "");
    SetField(item, "CGeometryNode", "gui_info", "category", category);
    SetField(item, "CGeometryNode", "gui_info", "index", index);
    SetText(item, "CGeometryNode", "gui_info", "picture", ("rect_" + id).c_str());
    SetText(item, "CGeometryNode", "ai_basic_info", "id", id.c_str());
    return item;
}

CItemModel* NpcTest::Firearm(const std::string& name, const std::string& id, int category, int index, int magazine,
                             int max_ammo, const std::string& ammo_id, float fill, bool stored)
{
    CItemModel* item = Item(name, "CWeaponFirearm", category, index, id, stored);
    SetField(item, "CWeaponFirearm", "weapon_info", "magazine_size", magazine);
    SetField(item, "CWeaponFirearm", "weapon_info", "max_ammo", max_ammo);
    SetText(item, "CWeaponFirearm", "weapon_info", "ammo_id", ammo_id.c_str());
    SetField(item, "CWeaponFirearm", "weapon_info", "fill_ratio", fill);
    return item;
}

CItemModel* NpcTest::Ammo(const std::string& name, const std::string& id, int rounds)
{
    CItemModel* item = Item(name, "CWeaponAmmo", 8, 0, id);
    SetField(item, "CWeaponAmmo", "ammo_info", "rounds", rounds);
    return item;
}

void NpcTest::SetField(CSceneObject* object, const char* extension, const char* value, const char* field,
                       double number)
{
    int type = 0;
    uint8_t* slot = NpcFieldSlot(object, extension, value, field, &type);
    if (!slot)
        return;
    // The slot is raw bytes, so the value is converted to the field's own type and copied.
    // Integers lose their fraction: 2.9 is stored as 2.
    if (type == DDE_FLOAT) {
        const float f = float(number);
        std::memcpy(slot, &f, 4);
    } else if (type == DDE_INT16 || type == DDE_UINT16) {
        const int16_t i = int16_t(number);
        std::memcpy(slot, &i, 2);
    } else {
        const int32_t i = int32_t(number);
        std::memcpy(slot, &i, 4);
    }
}

void NpcTest::SetText(CSceneObject* object, const char* extension, const char* value, const char* field,
                      const char* text)
{
    int type = 0;
    if (uint8_t* slot = NpcFieldSlot(object, extension, value, field, &type))
        DDESetString(slot, text);
}

float NpcTest::ReadFloatField(CSceneObject* object, const char* extension, const char* value, const char* field)
{
    int type = 0;
    uint8_t* slot = NpcFieldSlot(object, extension, value, field, &type);
    float f = 0.0f;
    // The type isn't checked, so the caller must name a float field. A field that isn't found
    // reads as 0.
    if (slot)
        std::memcpy(&f, slot, 4);
    return f;
}

}  // namespace npc_test
