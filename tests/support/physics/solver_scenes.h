// The solver scenes shared by the matrix-form solver oracle test, the stack test and the solver
// benchmark, built the same way in our world and in Debian's ODE (double precision): gravity
// (0, -98, 0), steps of 1/60 s, boxes of mass 1, no sleeping.
//   stack: equal unit boxes on a static ground box, each starting 1e-3 deep in the one below; the
//          contacts come from our box contact generator each step, in each world from its own
//          boxes, and are handed to the solver unchanged. Friction is tied to the normal force in
//          both worlds (mu 0.5): ours through SetFriction with tied set, with the directions of
//          friction mode 2; ODE's as contact joints with dContactApprox1 | dContactSoftERP |
//          dContactSoftCFM | dContactFDir1, fdir1 our first friction direction. Ours are keyed
//          by the box features that made them (the Gauss-Seidel solver starts a keyed contact from
//          its predecessor's normal force) and, under the Gauss-Seidel solver, include the corners
//          up to 0.01 above a face, with their negative depth.
//   chain: 20 links of 1 x 0.2 x 0.2 joined end to end by ball joints, the first hanging from a
//          world point, all starting level so the chain swings.
// Both worlds use the error reduction 0.2 and softness 1e-5 for joints and contacts.
#pragma once

#include "foundation/math/vec3.h"

#include <memory>

namespace phys_test {

class CSolverScene {
public:
    virtual ~CSolverScene() = default;
    virtual void Step() = 0;
    virtual int BodyCount() const = 0;
    virtual Vec3 Position(int body) const = 0;
    virtual double Speed(int body) const = 0;  // linear speed
    // From the next step on: the largest ball-joint anchor separation and the largest penetration
    // seen (the stack's: how far a box's centre came closer to the one below than 1, or the
    // lowest box's to the ground than 0.5, so a box that fell through counts fully).
    void StartMeasuring() { m_measuring = true; }
    double MaxSeparation() const { return m_max_separation; }
    double MaxPenetration() const { return m_max_penetration; }

protected:
    double StackPenetration() const;
    void Measure(double separation, double penetration);

private:
    bool m_measuring = false;
    double m_max_separation = 0;
    double m_max_penetration = 0;
};

constexpr float kSceneDt = 1.0f / 60.0f;
constexpr int kStackBoxes = 8;
constexpr int kChainLinks = 20;

// Our world under the computing method (0, 1 or 2) with the Gauss-Seidel sweep count; a stack of
// the given number of boxes.
std::unique_ptr<CSolverScene> MakeOurStack(int method, int sweeps, int boxes = kStackBoxes);
std::unique_ptr<CSolverScene> MakeOurChain(int sweeps);
// ODE's world: dWorldStep when quick_iterations is 0, else dWorldQuickStep with that many
// iterations (over-relaxation 1.3).
std::unique_ptr<CSolverScene> MakeOdeStack(int quick_iterations);
std::unique_ptr<CSolverScene> MakeOdeChain(int quick_iterations);

} // namespace phys_test
