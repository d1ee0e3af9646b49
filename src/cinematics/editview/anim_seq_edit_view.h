// CAnimSeqEditView: the editing view of an animation sequence (its second
// base), through which an editor browses and edits it. The view groups the
// sequence's controllers by the object they animate (a controller without
// target forms a group named after itself), lists the groups in name order,
// selects keys across every track, and fills an editor property list
// (IPropertyList, cinematics_imports.h) with one key property value per
// track, bound to the track's key being edited (CAnimKeyBinding). The game
// never calls it.
//
// It derives from no object class of its own (the sequence is the object):
// its messages go to the reporter it is given. Group operations take
// indexes the caller checked against GetGroupCount and GetGroupSize. Main
// thread only; the questions are modal boxes (QuestionBox).
#pragma once

#include "foundation/strings/shared_str.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAnimatableBase;
class CAnimationSequence;
class CBaseObject;
class IPropertyList;

class CAnimSeqEditView {
public:
    // One group: its name and its controllers (not owned).
    struct t_ctrl_group {
        CSharedStr name;
        std::vector<CAnimatableBase*> controllers;
    };

    // Errors are reported on the reporter (the sequence).
    explicit CAnimSeqEditView(CBaseObject* reporter) : m_reporter(reporter) {}
    virtual ~CAnimSeqEditView();
    CAnimSeqEditView(const CAnimSeqEditView&) = delete;
    CAnimSeqEditView& operator=(const CAnimSeqEditView&) = delete;

    // 1. Regroups the sequence's controllers (null entries skipped): by the target's name, or the
    // controller's own name for one without target. For a controller whose target is gone the user
    // is asked "Controller \"%s\" has no animation target (\"%s\"), delete ?"; Yes removes it from
    // the sequence and destroys it after the groups are built; No asks "Do You want to set current
    // selection as target ?" and Yes makes the scene's selection its target; either way it joins no
    // group now → 1.
    virtual int RebuildGroups(CAnimationSequence* sequence);
    // 2. Clears the list, then per group a section of its name and, per controller and track, the
    // key property value of the track's widget text bound to (owner, controller, track) with key
    // time -1, named after the track, with the group's name and the controller's UI description;
    // a widget text that gives none is reported ("cannot create ui-widget") → 1.
    virtual int FillPropertyList(CBaseObject* owner, IPropertyList* list);
    // 3-6.
    virtual int GetGroupCount();
    virtual int GetGroupSize(int group);
    // The group's name, null when it has none.
    virtual const char* GetGroupName(int group);
    virtual CAnimatableBase* GetGroupController(int group, int controller);
    // 7. SelectKeys(tmin, tmax, on) of every track of every grouped controller.
    virtual void SelectKeys(float tmin, float tmax, int on);
    // 8. Inserts the text into the name set → 1; 0 when it is there already (or null).
    virtual int AddName(const char* text);
    // 9. Appends every name of the set in its order → 1.
    virtual int GetNames(std::vector<std::string>& names);

private:
    CBaseObject* m_reporter;
    std::map<std::string, std::unique_ptr<t_ctrl_group>> m_groups_by_name;  // name order
    std::vector<t_ctrl_group*> m_groups;
    std::set<std::string> m_names;
};
