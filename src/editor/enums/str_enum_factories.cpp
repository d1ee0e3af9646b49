// The editor's core factories: the string enumerators and the string pick dialog.
#include "core/server/core_factory.h"
#include "editor/enums/str_enum_sobj.h"
#include "editor/enums/str_enum_strtab.h"
#include "editor/enums/str_pick_dlg.h"
#include "foundation/rtti/link_lists.h"

namespace {

int RegisterEditorStrEnums(CEngineCore* core)
{
    if (!core)
        return 0;
    // The && chain registers in order and stops at the first failure. The lambdas capture the core
    // pointer, so it must outlive the registrations.
    return RegisterCoreFactory(core, kStrEnumStringTable, [core] { return new CStrTabStrEnum(core); }) &&
           RegisterCoreFactory(core, kStrEnumSceneObjects, [core] { return new CSceneObjStrEnum(core); }) &&
           RegisterCoreFactory(core, kStrPickerFactory, [core] { return new CStrPickDlgImpl(core); });
}

// Initializing this constant at program start hands the function to AddCoreLink; its value is not
// read afterwards.
[[maybe_unused]] const int g_editor_str_enums_registered = AddCoreLink(RegisterEditorStrEnums);

} // namespace
