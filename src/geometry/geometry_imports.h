// What the geometry objects need of the subsystems after them: interfaces
// that they fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   none yet: the light-map nodes, proxy meshes, their shared chunks and the
//   dynamic-light table (lightmap/) use only the render device, the meshes,
//   the scene and the animated objects, all built before this library.
#pragma once
