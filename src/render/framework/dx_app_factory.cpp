// The core component "dx_app": the Direct3D application object as a plain
// engine base object. Nothing asks for it; it is registered like every
// component so that the core's factory list names it.
#include "core/server/core_factory.h"
#include "foundation/object/base_object.h"
#include "foundation/rtti/link_lists.h"

namespace {

int RegisterDXApp(CEngineCore* core)
{
    return RegisterCoreFactory(core, "dx_app", [] { return new CBaseObject; });
}

[[maybe_unused]] const int g_dx_app_factory_registered = AddCoreLink(RegisterDXApp);

} // namespace
