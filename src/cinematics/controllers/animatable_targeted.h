// CAnimatableTargeted: the C++ base of every controller of this library that
// acts on one scene object, its target (no registered class of its own: the
// registered parent of each derived controller stays CAnimatableBase). It
// holds the target by handle (m_target, which stops resolving when the
// object is deleted) and by the name its record gave (m_target_name),
// resolves the name after the scene loaded, checks it in the consistency
// check, copies it, and reads and writes the targeted controller record:
//   "{", INTEGER version (any), [ReadRecordHead], the CAnimatableBase record, the target name
//   (STRING; IDENTIFIER accepted; "" when the target does not resolve), "}".
// Derived controllers reach the target through ProxyTarget, which carries
// the proxy-accessor rule: without a target a write succeeds doing nothing
// and a read fails with "%s: undefined target".
//
// Lifecycle: the derived constructor binds its entity class and builds its
// tracks; Init stores the target name, PostSceneLoad (which the owning
// sequence passes on) resolves it. Main thread only.
#pragma once

#include "cinematics/controllers/animatable_base.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"

class CAnimatableTargeted : public CAnimatableBase {
public:
    // No target, empty name.
    explicit CAnimatableTargeted(CScene* scene);

    // ---- controller operations ----
    int NeedsTarget() override { return 1; }
    // Any scene object (null: 0); derived controllers narrow it.
    int IsTargetCompatible(CSceneObject* object) override;
    // Keeps the object's handle (null: none) → 1.
    int SetTarget(CSceneObject* object) override;
    // The object the handle resolves to, or null; its name, or null.
    CSceneObject* GetTarget() override;
    const char* GetTargetName() override;

    // ---- scene-object operations ----
    // Looks m_target_name up in the scene; an unresolved target is reported
    // ("%s: \"%s\": undefined anim target \"%s\"").
    void PostSceneLoad() override;
    // The scene object's check; 0 with the same report when the target does not resolve.
    int ValidateSubdivMapping(int32_t arg) override;
    // The source's resolved target (none when it does not resolve), then the CAnimatableBase copy;
    // 0 for a source of another class. The target name is not copied.
    int CopyFrom(CSceneObject* other) override;
    // The targeted record (header) → 1; 0 at a wrong token or a failing base record.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;

    const char* GetStoredTargetName() const { return m_target_name.GetTextOrEmpty(); }

protected:
    // The record's part between the version and the CAnimatableBase record: nothing here (the
    // entity-properties controller keeps its entity class there) → true when read / written.
    virtual bool ReadRecordHead(CIStream* /*stream*/) { return true; }
    virtual bool WriteRecordHead(COStream* /*stream*/) { return true; }
    // True when the record's braces are each followed by a line break (the path, movement and
    // facial controllers); the visibility and position records keep them on the line.
    virtual bool RecordBraceBreaks() const { return false; }
    // The proxy-accessor rule: the resolved target → 1 with *target set; without one, a write
    // (direction non-zero) → -1 (the accessor answers 1, nothing changed) and a read reports
    // "%s: undefined target" with the accessor's name → 0.
    int ProxyTarget(const char* accessor, int direction, CSceneObject** target);

private:
    // Reports the unresolved target as the post-load pass and the check do.
    void ReportUndefinedTarget();

    CObjRef m_target;
    CSharedStr m_target_name;
};

// A copy of the controller made as Clone asks: a new object of the class for the scene (the
// controller's own when null), then CopyFrom; null (the new object destroyed) when the copy fails.
template <typename TController>
CSceneObject* CloneController(TController* source, CScene* scene)
{
    TController* copy = NewSceneObject<TController>(scene ? scene : source->GetScene());
    if (copy && !copy->CopyFrom(source)) {
        delete copy;
        copy = nullptr;
    }
    return copy;
}
