// What the geometry objects need of the subsystems after them: interfaces
// that they fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   the physics interfaces (physics/iface, header-only): model nodes make their physics objects
//   through the scene's simulation context, which the physics plug-in fills in (a scene without
//   one makes none); their collision shapes are the physics engine's, through the animated
//   objects' shape service (anim_imports.h).
//   Otherwise none: the light-map nodes, proxy meshes, their shared chunks and the
//   dynamic-light table (lightmap/) use only the render device, the meshes,
//   the scene and the animated objects, all built before this library.
#pragma once
