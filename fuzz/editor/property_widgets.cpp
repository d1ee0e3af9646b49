// The sequence edit view filling the editor's property list from arbitrary
// widget texts: the first byte chooses a widget kind to start the text with
// (or none), the rest of the input follows it (a picker, a custom string
// set's source text, anything). The track's one value then takes a typed
// write of every kind and a read at its key. Whatever the input: the list
// holds one section and at most one value; a custom string set whose
// source text names no editor enumerator has no items; a spin box of
// integers keeps the whole 32-bit range.
#include "../core/quiet_kernel.h"
#include "../../tests/support/cinematics/cine_world.h"
#include "cinematics/controllers/ctrl_entity_properties.h"
#include "cinematics/editview/anim_key_binding.h"
#include "cinematics/params/anim_param.h"
#include "cinematics/sequence/anim_sequence.h"
#include "editor/editor.h"
#include "scene/object/helper_object.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char* const kPropsWidgetClass = R"(fuzz_widgets
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Fuzz" "" }
    properties
    {
        { property_id "w" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_editbox" "" property_ntuple "w" "" property_enum_items 1 "" property_enum_0 "a" "1" property_default "0" "" property_strset_items 1 "" property_strset_0 "one" "" }
    }
}
)";

const char* const kPropsPrefixes[] = {"",           "ui_spin_float", "ui_spin_int",         "ui_color",
                                      "ui_editbox", "ui_checkbox",   "ui_editbox_picker.",  "ui_str_combo.",
                                      "ui_enum",    "ui_strset"};

cine_support::CCineWorld* g_props_world = nullptr;
CAnimationSequence* g_props_sequence = nullptr;
CAnimatableParam* g_props_track = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_props_world = new cine_support::CCineWorld(kPropsWidgetClass);
    std::ifstream shipped(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/ENTITIES/system.edef", std::ios::binary);
    if (!g_props_world->Ok() || !g_props_world->Define(std::string(std::istreambuf_iterator<char>(shipped), {})))
        std::abort();
    CHelperObject* crate = NewSceneObject<CHelperObject>(&g_props_world->Scene());
    crate->SetName("crate");
    g_props_world->Scene().AddObject(crate);
    g_props_sequence = new CAnimationSequence(&g_props_world->Scene());
    auto* controller = new CAnimatableEntityProperties(&g_props_world->Scene());
    controller->SetTarget(crate);
    g_props_sequence->AddController(controller);
    if (!controller->SetEntityClass("fuzz_widgets"))
        std::abort();
    g_props_track = controller->GetParam(0);
    g_props_track->AddKey(1.0f);
    g_props_sequence->RebuildGroups(g_props_sequence);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t prefixes = sizeof(kPropsPrefixes) / sizeof(kPropsPrefixes[0]);
    const std::string widget = kPropsPrefixes[data[0] % prefixes] + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    g_props_track->SetUIWidget(widget.c_str());
    CPropertyList list(&g_props_world->Core());
    g_props_sequence->FillPropertyList(g_props_sequence, &list);
    if (list.GetSections().size() != 1 || list.GetSections()[0].values.size() > 1)
        std::abort();
    if (list.GetSections()[0].values.empty())
        return 0;
    CPropertyValueBase* value = list.GetSections()[0].values[0].get();
    if (auto* set = dynamic_cast<CPropertyValueCustomStrSet*>(value)) {
        const size_t dot = widget.find('.');
        std::string factory, filter;
        const bool enumerator = dot != std::string::npos &&
                                SplitStrEnumSpec(widget.substr(dot + 1).c_str(), factory, filter) &&
                                (factory == kStrEnumStringTable || factory == kStrEnumSceneObjects);
        if (!enumerator && set->GetItemCount() != 0)
            std::abort();
    }
    if (auto* count = dynamic_cast<CPropertyValueInt*>(value)) {
        if (count->GetMin() != -2147483647 || count->GetMax() != 2147483647)
            std::abort();
    }
    static_cast<CAnimKeyBinding*>(value->GetAccessor())->SetKeyTime(1.0f);
    const int32_t written = int32_t(size) * 7919 - 50000;
    value->SetString(widget.c_str());
    value->SetFloat(float(written));
    value->SetBool(written & 1);
    value->SetColor(written);
    value->SetEnum(0, written);
    value->SetInt(written);
    value->GetString();
    value->GetInt();
    return 0;
}
