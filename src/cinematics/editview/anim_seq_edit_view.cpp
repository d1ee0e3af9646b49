/*
 * Sorts a sequence's controllers into named groups and works on those groups from then on.
 * RebuildGroups has to run first, and again once the sequence's controllers change, because the
 * property list, the group queries and the key selection read the raw controller pointers it
 * stored. The name set behind AddName and GetNames is separate and survives a rebuild.
 */
#include "cinematics/editview/anim_seq_edit_view.h"

#include "cinematics/cinematics_imports.h"
#include "cinematics/controllers/animatable_base.h"
#include "cinematics/editview/anim_key_binding.h"
#include "cinematics/editview/key_property_desc.h"
#include "cinematics/params/anim_param.h"
#include "cinematics/sequence/anim_sequence.h"
#include "foundation/os/ui.h"
#include "scene/graph/scene.h"

// The groups go with the map that owns them; the controllers they point at are not deleted.
CAnimSeqEditView::~CAnimSeqEditView() = default;

int CAnimSeqEditView::RebuildGroups(CAnimationSequence* sequence)
{
    // The map owns the groups and m_groups only points into it, so both are emptied together. A
    // null sequence then skips the loop and leaves the view without groups.
    m_groups_by_name.clear();
    m_groups.clear();
    std::vector<CAnimatableBase*> doomed;
    for (int i = 0; sequence && i < sequence->GetControllerCount(); ++i) {
        CAnimatableBase* controller = sequence->GetController(i);
        if (!controller)
            continue;
        const char* own_name = controller->GetName() ? controller->GetName() : "";
        // Past this test the name cannot be null, which the map's std::string key requires: a
        // controller that needs a target has a target name here, and one that needs none uses
        // own_name, where null has become "".
        if (!controller->NeedsTarget() || controller->GetTargetName()) {
            const char* name = controller->NeedsTarget() ? controller->GetTargetName() : own_name;
            std::unique_ptr<t_ctrl_group>& group = m_groups_by_name[name];
            if (!group) {
                group = std::make_unique<t_ctrl_group>();
                group->name = CSharedStr(name);
            }
            group->controllers.push_back(controller);
            continue;
        }
        if (QuestionBox("Controller \"%s\" has no animation target (\"%s\"), delete ?", own_name, "")) {
            doomed.push_back(controller);
        } else if (QuestionBox("Do You want to set current selection as target ?")) {
            CScene* scene = sequence->GetScene();
            controller->SetTarget(scene ? scene->GetSelection() : nullptr);
        }
    }
    // Taken from the finished map, so indexes follow the byte order of the names: "arm", "door",
    // "lamp" become 0, 1, 2.
    for (auto& entry : m_groups_by_name)
        m_groups.push_back(entry.second.get());
    // Deletion waits until the index loop is over, so the list does not change while it is walked.
    // No group holds these controllers.
    for (CAnimatableBase* controller : doomed) {
        sequence->RemoveController(controller);
        delete controller;
    }
    return 1;
}

int CAnimSeqEditView::FillPropertyList(CBaseObject* owner, IPropertyList* list)
{
    if (!list)
        return 1;
    list->Clear();
    for (t_ctrl_group* group : m_groups) {
        list->OpenSection(group->name.GetTextOrEmpty());
        for (CAnimatableBase* controller : group->controllers) {
            for (int i = 0; i < controller->GetParamCount(); ++i) {
                CAnimatableParam* param = controller->GetParam(i);
                t_key_property_desc desc;
                if (!MakeKeyPropertyDesc(param->GetUIWidget(), controller, param, &desc)) {
                    m_reporter->Error("cannot create ui-widget");
                    continue;
                }
                // The raw pointer is kept because binding is null after the move. It is needed
                // once more to give the binding the value that AddValue returns.
                auto binding = std::make_unique<CAnimKeyBinding>(owner, controller, param, list);
                CAnimKeyBinding* bound = binding.get();
                IKeyPropertyValue* value = list->AddValue(desc, std::move(binding), param->GetName(),
                                                          group->name.GetTextOrEmpty(), controller->GetUIDescription());
                if (value)
                    bound->SetPropertyValue(value);
                else
                    m_reporter->Error("cannot create ui-widget");
            }
        }
    }
    return 1;
}

int CAnimSeqEditView::GetGroupCount() { return int(m_groups.size()); }

int CAnimSeqEditView::GetGroupSize(int group) { return int(m_groups[size_t(group)]->controllers.size()); }

const char* CAnimSeqEditView::GetGroupName(int group) { return m_groups[size_t(group)]->name.GetText(); }

CAnimatableBase* CAnimSeqEditView::GetGroupController(int group, int controller)
{
    return m_groups[size_t(group)]->controllers[size_t(controller)];
}

void CAnimSeqEditView::SelectKeys(float tmin, float tmax, int on)
{
    for (t_ctrl_group* group : m_groups)
        for (CAnimatableBase* controller : group->controllers)
            for (int i = 0; i < controller->GetParamCount(); ++i)
                controller->GetParam(i)->SelectKeys(tmin, tmax, on);
}

// The null test comes first, since a std::string cannot be built from null.
int CAnimSeqEditView::AddName(const char* text) { return text && m_names.insert(text).second ? 1 : 0; }

int CAnimSeqEditView::GetNames(std::vector<std::string>& names)
{
    names.insert(names.end(), m_names.begin(), m_names.end());
    return 1;
}
