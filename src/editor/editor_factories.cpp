// The editor's core factories: the string enumerators, the string pick dialog
// and the ASCII scene exporter.
#include "core/server/core_factory.h"
#include "editor/enums/str_enum_sobj.h"
#include "editor/enums/str_enum_strtab.h"
#include "editor/enums/str_pick_dlg.h"
#include "editor/export/scene_export_ase.h"
#include "foundation/rtti/link_lists.h"

namespace {

int RegisterEditorFactories(CEngineCore* core)
{
    if (!core)
        return 0;
    // The chain stops at the first registration that fails: later factories are then not
    // registered and the result is 0. Three of the makers keep the core pointer, so they must not
    // be called after the core is gone.
    return RegisterCoreFactory(core, kStrEnumStringTable, [core] { return new CStrTabStrEnum(core); }) &&
           RegisterCoreFactory(core, kStrEnumSceneObjects, [core] { return new CSceneObjStrEnum(core); }) &&
           RegisterCoreFactory(core, kStrPickerFactory, [core] { return new CStrPickDlgImpl(core); }) &&
           RegisterCoreFactory(core, kSceneExportASE, [] { return new CSceneExportASE(); });
}

// The variable exists for its initializer, which adds the link during static initialization; the
// function itself needs a core and is only handed over here.
[[maybe_unused]] const int g_editor_factories_registered = AddCoreLink(RegisterEditorFactories);

} // namespace
