// A world step over arbitrary bodies and contacts: every float comes from the input bit for bit
// (NaN, infinities and huge values included, except a NaN inverse mass, which is a broken
// expectation in debug builds), contacts name any pair of bodies, the world or none. The steps
// must end without a fault and leave every body's velocities free of NaN.
//
// Input: byte 0 the body count (1-8), byte 1 the sweep count, then per body 14 floats (mass,
// inverse mass, inertia diagonal, inverse inertia diagonal, position, velocity; 4 bytes each,
// little-endian), then contacts while bytes remain: body a, body b (an index past the bodies
// means none), friction mode, normal-only flag, 7 floats (point, normal, depth).
#include "physics/core/ph_manager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Has(size_t bytes) const { return m_at + bytes <= m_size; }
    uint8_t Byte() { return m_data[m_at++]; }
    float Float()
    {
        float value;
        memcpy(&value, m_data + m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    Vec3 Vector()
    {
        float x = Float(), y = Float();
        return Vec3(x, y, Float());
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace PHYSICS;
    CReader in(data, size);
    if (!in.Has(2))
        return 0;
    const int count = 1 + in.Byte() % 8;
    const int sweeps = in.Byte() % 64;
    if (!in.Has(size_t(count) * 14 * 4))
        return 0;

    CPhManager manager;
    manager.Reset();
    manager.m_params.gravity_on = 1;
    manager.m_params.gravity = Vec3(0, -98, 0);
    manager.m_params.contact_err_red = 0.2f;
    manager.m_params.contact_softmix = 1e-5f;
    manager.m_params.computing_method = 2;
    manager.m_params.computing_precision = float(sweeps);
    std::vector<std::unique_ptr<CPhBody>> bodies;
    for (int i = 0; i < count; ++i) {
        auto body = std::make_unique<CPhBody>();
        CPhBody::t_mass_props& p = body->m_local;
        p.mass = in.Float();
        p.inv_mass = in.Float();
        if (std::isnan(p.inv_mass))
            p.inv_mass = 1;
        for (int k = 0; k < 3; ++k)
            p.inertia[4 * k] = in.Float();
        for (int k = 0; k < 3; ++k)
            p.inv_inertia[4 * k] = in.Float();
        Matrix44 tm;
        tm.SetIdentity();
        tm.SetTranslation(in.Vector());
        body->SetTM(tm);
        body->m_vel = in.Vector();
        manager.AddObject(body.get());
        bodies.push_back(std::move(body));
    }
    const t_contact_material material{1, 0.3f, 0.5f};
    for (int step = 0; step < 3; ++step) {
        manager.ReleaseContacts();
        manager.ClearStepJoints();
        for (auto& body : bodies)
            body->m_group = -1;
        CReader contacts = in;
        while (contacts.Has(4 + 7 * 4)) {
            const uint8_t a = contacts.Byte(), b = contacts.Byte(), mode = contacts.Byte(), only = contacts.Byte();
            CollisionContact rec;
            rec.position = contacts.Vector();
            rec.normal = contacts.Vector();
            rec.depth = contacts.Float();
            CPhBody* body_a = a < count ? bodies[a].get() : nullptr;
            CPhBody* body_b = b < count ? bodies[b].get() : nullptr;
            manager.m_params.contact_mode = float(mode % 4);
            manager.CreateContactEx(rec, rec.normal, rec.depth, body_a, &material, body_b, &material, only & 1);
        }
        manager.ActivateContacts();
        manager.Step(1.0f / 60.0f);
        for (auto& body : bodies) {
            if (body->m_group == -1)
                continue;  // not simulated (immovable or asleep): keeps what it was given
            const Vec3& v = body->m_vel;
            const Vec3& w = body->m_avel;
            if (std::isnan(v.x + v.y + v.z + w.x + w.y + w.z)) {
                fprintf(stderr, "world step: a NaN velocity after the step\n");
                abort();
            }
        }
    }
    manager.ReleaseContacts();
    return 0;
}
