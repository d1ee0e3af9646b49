/*
 * Keeps the one global kit pointer; installing another kit does not delete the old one.
 */
#include "foundation/geometry_kit.h"

namespace {

IGeometryKit* g_geometry_kit = nullptr;

}  // namespace

IGeometryKit* GetGeometryKit()
{
    return g_geometry_kit;
}

void SetGeometryKit(IGeometryKit* kit)
{
    g_geometry_kit = kit;
}
