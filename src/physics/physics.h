// What the physics core offers the engine. Until the physics engine exists it
// holds one stand-in, registered with the core under its final factory name:
//   physics_engine_stand_in.cpp  "default_physics_engine" (CPhysicsEngineIface): no bodies
#pragma once
