// Test support of the physics core: a manager and a body that keep their output lines, a log
// owner, and helpers that make unit boxes.
#pragma once

#include "physics/core/ph_joint_contact.h"
#include "physics/core/ph_manager.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace phys_test {

using namespace PHYSICS;

inline std::string FormatLine(const char* format, va_list args)
{
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    return text;
}

// Keeps every Log line.
template <typename TBase>
class CLogging : public TBase {
public:
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        lines.push_back(FormatLine(format, args));
        va_end(args);
    }
    std::vector<std::string> lines;
};
using CLogOwner = CLogging<CBaseObject>;
using CLogBody = CLogging<CPhBody>;

// A manager that keeps its output lines.
class CTestManager : public CPhManager {
public:
    void Output(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Mass properties of a solid box of the given mass and half extents.
inline void SetBoxMass(CPhBody& body, float mass, const Vec3& half)
{
    CPhBody::t_mass_props& p = body.m_local;
    p = {};
    p.mass = mass;
    p.inv_mass = mass > 0 ? 1.0f / mass : 0.0f;
    if (mass > 0) {
        p.inertia[0] = mass / 3.0f * (half.y * half.y + half.z * half.z);
        p.inertia[4] = mass / 3.0f * (half.x * half.x + half.z * half.z);
        p.inertia[8] = mass / 3.0f * (half.x * half.x + half.y * half.y);
        CPhBody::Invert3x3(p.inv_inertia, p.inertia);
    }
}

inline Matrix44 Translation(const Vec3& t)
{
    Matrix44 m;
    m.SetIdentity();
    m.SetTranslation(t);
    return m;
}

// A manager after Reset with the plug-in's default parameters.
inline void DefaultParams(CPhManager& manager)
{
    CPhManager::t_step_params& p = manager.m_params;
    p.gravity_on = 1.0f;
    p.gravity = Vec3(0, -98, 0);
    p.err_red = 0.1f;
    p.contact_softmix = 1e-5f;
    p.contact_err_red = 0.2f;
    p.contact_mode = 2.0f;
    p.computing_method = 2.0f;
    p.computing_precision = 30.0f;
}

} // namespace phys_test
