// The colliders that every mesh's traces and primitive queries share: the
// ray collider with its hit list, and the sphere, box and oriented-box
// colliders with their caches (fattening 1.1). The first mesh constructed
// makes them, the last one destroyed deletes them.
#pragma once

#include "platform/collkit/collkit_colliders.h"

#include <vector>

struct t_mesh_colliders {
    std::vector<t_collkit_face> hits;
    CCollKitRayCollider ray;
    CCollKitSphereCollider sphere;
    CCollKitSphereCache sphere_cache{1.1f};
    CCollKitBoxCollider box;
    CCollKitBoxCache box_cache{1.1f};
    CCollKitObbCollider obb;
    CCollKitObbCache obb_cache{1.1f};
};

// One more user; the first makes the colliders.
void AcquireMeshColliders();
// One user fewer; the last deletes them.
void ReleaseMeshColliders();
// The shared colliders (while some mesh lives).
t_mesh_colliders& MeshColliders();
