// The animated objects' shape service (anim_imports.h) over the physics engine of the core they
// belong to: the engine's shape registry (CPhysicsSim), its shapes' definitions and drawing. It
// keeps nothing itself; a core without an engine the class registry calls a "CPhysicsSim" makes
// and finds no shapes. The engine component sets it at core start-up (physics_sim.cpp).
#pragma once

class IAnimShapeService;

// The one service of the process.
IAnimShapeService* PhysicsAnimShapeService();
