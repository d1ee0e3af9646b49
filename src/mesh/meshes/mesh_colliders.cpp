/*
 * Counts users of one heap-allocated collider set; MeshColliders dereferences the pointer
 * unchecked, so a user must be registered first.
 */
#include "mesh/meshes/mesh_colliders.h"

namespace {

t_mesh_colliders* g_colliders = nullptr;
int g_users = 0;

} // namespace

void AcquireMeshColliders()
{
    if (g_users++ == 0)
        g_colliders = new t_mesh_colliders;
}

void ReleaseMeshColliders()
{
    if (--g_users == 0) {
        delete g_colliders;
        g_colliders = nullptr;
    }
}

t_mesh_colliders& MeshColliders() { return *g_colliders; }
