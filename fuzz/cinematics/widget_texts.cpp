// Arbitrary widget texts and property blocks through the key property
// creation of the sequence edit view: the input's first line is the widget
// text of a track, the rest the value pairs of its property (read as text).
// The edit view fills a recording property list with the track: it must add
// a value exactly when the widget text makes a description, and report
// "cannot create ui-widget" otherwise.
#include "../core/quiet_kernel.h"
#include "support/cinematics/cine_world.h"
#include "support/cinematics/recording_property_list.h"
#include "support/cinematics/test_controller.h"

#include "cinematics/controllers/ctrl_entity_properties.h"
#include "cinematics/editview/key_property_desc.h"
#include "cinematics/params/anim_param.h"
#include "cinematics/sequence/anim_seq_mgr.h"
#include "cinematics/sequence/anim_sequence.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/platform_services.h"
#include "foundation/values/value_pair.h"
#include "scene/graph/scene_factory.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// An enumeration track whose definition gives two items and a default.
const char* const kFuzzWidgetDefs = R"(fuzz_widgets
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Fuzz" "" }
    properties
    {
        { property_id "fuzz" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_editbox" "" property_ntuple "fuzz" "" property_enum_items 2 "" property_enum_0 "a" "1" property_enum_1 "b" "0x2" property_default "1" "" }
    }
}
)";

struct t_widget_world {
    std::unique_ptr<cine_support::CCineWorld> world;
    CHelperObject* target = nullptr;
    CAnimationSequence* sequence = nullptr;
    CAnimatableEntityProperties* controller = nullptr;
};

t_widget_world* MakeWidgetWorld()
{
    auto* fuzz = new t_widget_world;
    fuzz->world = std::make_unique<cine_support::CCineWorld>(cine_support::kTestControllerDefs);
    if (!fuzz->world->Ok() || !fuzz->world->Define(kFuzzWidgetDefs) ||
        !fuzz->world->Define("animation_sequence\n{\n}\n"))
        return nullptr;
    CScene* scene = &fuzz->world->Scene();
    RegisterSceneClassFactory<CAnimationSeqMgr>(scene);
    fuzz->target = NewSceneObject<CHelperObject>(scene);
    fuzz->target->SetName("target");
    scene->AddObject(fuzz->target);
    fuzz->sequence = new CAnimationSequence(scene);
    fuzz->controller = new CAnimatableEntityProperties(scene);
    fuzz->controller->SetTarget(fuzz->target);
    if (!fuzz->controller->SetEntityClass("fuzz_widgets") || fuzz->controller->GetParamCount() != 1)
        return nullptr;
    fuzz->sequence->AddController(fuzz->controller);
    fuzz->sequence->RebuildGroups(fuzz->sequence);
    return fuzz->sequence->GetGroupCount() == 1 ? fuzz : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_widget_world* fuzz = MakeWidgetWorld();
    if (!fuzz)
        std::abort();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t line_end = input.find('\n');
    const std::string widget = input.substr(0, line_end);
    const std::string block = line_end == std::string::npos ? std::string() : input.substr(line_end + 1);

    CCIDValuePair pairs;
    CSourceMem source;
    source.Open(block.c_str(), 0);
    CIStream stream;
    stream.OpenSource("widget.txt", &source, &g_TextLexer, 0);
    pairs.ReadPairs(&stream);

    CAnimatableParam* param = fuzz->controller->GetParam(0);
    CCIDValuePair* own = param->GetPropertyInfo();
    param->SetUIWidget(widget.c_str());
    param->SetPropertyInfo(&pairs);
    t_key_property_desc desc;
    const bool described = MakeKeyPropertyDesc(widget.c_str(), fuzz->controller, param, &desc);
    cine_support::CRecordingPropertyList list;
    fuzz->sequence->FillPropertyList(fuzz->sequence, &list);
    param->SetPropertyInfo(own);
    if (described != (list.m_values.size() == 1))
        std::abort();
    if (described && list.m_values[0]->binding->GetParam() != param)
        std::abort();
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
