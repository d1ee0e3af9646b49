// What navigation needs of the subsystems after it: the physics world, reached
// only through the scene's simulation context (physics/iface/phys_ctx.h, the
// header-only physics interfaces the physics plug-in fills in):
//   CPhysSimCtx::TraceRay       line of sight (flags 0x49, a thin ray, group mask 1) and the walk
//                               test (flags 0x69, the probe radius, group mask 3) → nonzero on a hit
//   CPhysQueryHelper::IsSphereFree  the ground test of a waypoint (the probe sphere) → 1 when free
// A scene without a context (a null one counts as absent) is an empty world: every ray is clear
// and every sphere free. Tests fill the context in with a fake of their own.
#pragma once
