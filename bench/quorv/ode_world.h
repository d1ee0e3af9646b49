// The ODE peer of the plug-in's step benchmarks: a world stepped as our context steps (gravity
// -98 on y, quick steps of 30 iterations, ERP 0.2, CFM 0.00001) and unit boxes of mass 1 in our
// bodies' mass unit.
#pragma once

#include "quorv/body/quorv_rbody.h"

#include <ode/ode.h>

inline dWorldID NewPeerWorld()
{
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -98, 0);
    dWorldSetQuickStepNumIterations(world, 30);
    dWorldSetERP(world, 0.2);
    dWorldSetCFM(world, 0.00001);
    return world;
}

// A body of a unit box's mass (1 in our unit) at the point.
inline dBodyID NewPeerUnitBox(dWorldID world, const Vec3& at)
{
    dBodyID body = dBodyCreate(world);
    dMass mass;
    dMassSetBoxTotal(&mass, CQuorvRBody::kMassUnit, 1, 1, 1);
    dBodySetMass(body, &mass);
    dBodySetPosition(body, at.x, at.y, at.z);
    return body;
}
