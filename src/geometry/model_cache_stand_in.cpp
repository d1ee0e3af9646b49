// Stand-in for the model cache until the geometry objects exist.
#include "core/core_imports.h"

namespace {

[[maybe_unused]] const int g_registered = AddCoreConstructor("model_cache", ConstructPlain<CBaseObject>);

} // namespace
