// CQuorvShellExtractor: ejecting shells, their mesh instances, and the per-frame update.
#include "quorv/shells/quorv_shell_extractor.h"

#include "foundation/random/mt_random.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns ejected shells into pairs of linked particles and keeps a packed array of model copies in
// the mesh that follows them. Spawn makes the particles and link first, then locks the mesh,
// retires the oldest shells if it is full and adds an instance; Update later rebuilds each
// instance's frame from the particles. Instances 0 to m_shell_count - 1 are in use without gaps,
// and m_instance_map leads from each back to its list entry, so the two must change together. The
// instance helpers write straight into the mesh buffers and need the lock held by their caller.
int CQuorvShellExtractor::Spawn(const Matrix44& tm, int kind, const Vec3& base_velocity, float speed)
{
    if (!m_particles || m_most_shells <= 0 || kind < 0 || kind >= SHELL_KINDS) {
        Error("CQuorvShellExtractor::Spawn: shell kind %d without an initialised extractor", kind);
        return 0;
    }
    // Written as a negation so that a NaN speed gets the default too.
    if (!(speed > 0.0f))
        speed = kDefaultSpeeds[kind];
    const float length = m_models[kind].length;
    const Vec3 x = tm.GetAxisX(), z = tm.GetAxisZ(), origin = tm.GetTranslation();
    t_shell shell;
    shell.kind = kind;
    // With a length of 0.5 the particles sit 0.1 and 0.4 along z from the origin, and the stick's
    // squared rest length below becomes 0.09.
    const Vec3 ends[2] = {Vec3Add(origin, Vec3Scale(z, kInset)), Vec3Add(origin, Vec3Scale(z, length - kInset))};
    // Whatever a failing step leaves behind goes again: nothing would retire it.
    auto undo = [&]() {
        if (shell.link >= 0)
            m_particles->RemoveLink(shell.link);
        for (int32_t particle : shell.particles) {
            if (particle >= 0)
                m_particles->RemoveParticle(particle);
        }
        return 0;
    };
    for (int i = 0; i < 2; ++i) {
        shell.particles[i] = m_particles->AddParticle(ends[i]);
        if (shell.particles[i] < 0)
            return undo();
    }
    // Each particle draws its own three factors, so the two ends start at different speeds and the
    // shell tumbles. At speed 15 along an x axis of (1, 0, 0), each end gets between 7.5 and 22.5
    // plus the base velocity.
    for (int32_t particle : shell.particles) {
        const float r1 = RandRange(0.5f, 1.5f);
        const float r2 = RandRange(0.5f, 1.5f);
        const float r3 = RandRange(0.5f, 1.5f);
        const Vec3 velocity(r1 * x.x * speed + base_velocity.x, r2 * x.y * speed + base_velocity.y,
                            r3 * x.z * speed + base_velocity.z);
        m_particles->SetParticleVelocity(particle, velocity);
    }
    shell.link = m_particles->AddLink(shell.particles[0], shell.particles[1]);
    if (shell.link < 0)
        return undo();
    CQuorvParticleSystem::t_link stick;
    stick.kind = CQuorvParticleSystem::LINK_RIGID;
    stick.param = Vec3LengthSq(Vec3Sub(ends[1], ends[0]));  // the squared rest length: as spawned
    m_particles->SetLink(shell.link, stick);
    // The cast drops the fraction: a shell spawned at 12.7 expires at 17, not 17.7, so it lives
    // between about four and five seconds.
    shell.expiry = int32_t(m_ctx->GetTime() + kLife);
    shell.particle_count = 2;
    shell.link_count = 1;
    // The lock is the last step that is expected to fail, so up to here undo only has particles
    // and a link to take back.
    if (!Lock())
        return undo();
    // Removing a shell frees its instance slot and lowers m_shell_count, which ends the loop; an
    // empty list at this point ends it through undo.
    while (m_shell_count >= m_most_shells) {
        const int32_t oldest = m_shells.FirstEntry();
        if (oldest < 0) {
            Unlock();
            return undo();
        }
        RemoveShell(m_shells.Value(oldest));
        m_shells.Remove(oldest);
    }
    // The entry has to exist before AddInstance, which records it in the map. The instance number
    // goes into the pooled copy, since the local shell is not used again.
    const int32_t entry = m_shells.Insert(shell);
    m_shells.Value(entry).instance = AddInstance(kind, entry);
    WriteInstance(m_shells.Value(entry).instance, kind, tm);
    Unlock();
    return 1;
}

// Takes the slot just past the last used one and returns its number. It has no range check: the
// caller makes room first.
int32_t CQuorvShellExtractor::AddInstance(int kind, int32_t entry)
{
    const int32_t k = m_shell_count, v = m_vertices_per_shell, n = m_indices_per_shell;
    uint16_t* indices = GetLockedIndices() + size_t(k) * size_t(n);
    const std::vector<uint16_t>& model = m_models[kind].indices;
    // Model indices count from 0, so they are shifted to this slot's vertices: with 20 vertices
    // per shell, index 5 in slot 2 becomes 45.
    for (int32_t i = 0; i < n; ++i)
        indices[i] = uint16_t(model[size_t(i)] + k * v);
    m_instance_map[size_t(k)] = entry;
    SetUsedCounts(GetUsedVertexCount() + v, GetUsedIndexCount() + n);
    ++m_shell_count;
    return k;
}

// Rewrites just the slot's vertices; its indices stay valid because they depend on the slot and
// not on the pose. Normals are rotated but not translated.
void CQuorvShellExtractor::WriteInstance(int32_t instance, int kind, const Matrix44& frame)
{
    const std::vector<t_vertex>& model = m_models[kind].vertices;
    t_vertex* out = GetLockedVertices() + size_t(instance) * size_t(m_vertices_per_shell);
    const Vec3 t = frame.GetTranslation();
    for (size_t i = 0; i < model.size(); ++i) {
        out[i].position = Vec3Add(Mat34RotateVector(frame, model[i].position), t);
        out[i].normal = Mat34RotateVector(frame, model[i].normal);
        out[i].u = model[i].u;
        out[i].v = model[i].v;
    }
}

// Closes the gap by moving the last instance into the freed slot, so the cost does not grow with
// the number of shells. An instance of -1, as in a shell already removed, is ignored.
void CQuorvShellExtractor::RemoveInstance(int32_t instance)
{
    const int32_t last = m_shell_count - 1, v = m_vertices_per_shell, n = m_indices_per_shell;
    if (instance < 0 || instance > last)
        return;
    if (instance != last) {
        t_vertex* vertices = GetLockedVertices();
        memcpy(static_cast<void*>(vertices + size_t(instance) * size_t(v)), vertices + size_t(last) * size_t(v),
               size_t(v) * sizeof(t_vertex));
        uint16_t* indices = GetLockedIndices();
        // The moved indices must name the vertices' new place. With 10 vertices per shell, moving
        // slot 4 to slot 1 gives a shift of 30, and index 42 becomes 12.
        const int32_t shift = (last - instance) * v;
        for (int32_t i = 0; i < n; ++i)
            indices[size_t(instance) * size_t(n) + size_t(i)] =
                uint16_t(indices[size_t(last) * size_t(n) + size_t(i)] - shift);
        // The moved shell must learn its new slot, or its next update would write over another
        // shell's vertices.
        const int32_t moved = m_instance_map[size_t(last)];
        m_instance_map[size_t(instance)] = moved;
        m_shells.Value(moved).instance = instance;
    }
    m_instance_map[size_t(last)] = -1;
    SetUsedCounts(GetUsedVertexCount() - v, GetUsedIndexCount() - n);
    --m_shell_count;
}

// The link goes before the particles it joins. Clearing the instance and both counts makes a
// second call do nothing; the list entry is left for the caller to remove.
void CQuorvShellExtractor::RemoveShell(t_shell& shell)
{
    RemoveInstance(shell.instance);
    shell.instance = -1;
    if (shell.link_count)
        m_particles->RemoveLink(shell.link);
    for (int i = 0; i < shell.particle_count; ++i)
        m_particles->RemoveParticle(shell.particles[i]);
    shell.link_count = shell.particle_count = 0;
}

// Two points fix the shell's axis but not its roll, so the x axis is derived from z alone and a
// spin about the shell's length is not shown.
void CQuorvShellExtractor::UpdateShellPose(const t_shell& shell, Vec3* box_min, Vec3* box_max)
{
    const Vec3 a = *m_particles->GetParticlePosition(shell.particles[0]);
    const Vec3 b = *m_particles->GetParticlePosition(shell.particles[1]);
    const Vec3 d = Vec3Sub(b, a);
    const float length = Vec3Length(d);
    Matrix44 frame;
    frame.SetIdentity();
    Vec3 z(0.0f, 0.0f, 1.0f);
    // When the ends coincide there is no direction to normalise, and the shell is drawn unrotated
    // along world z.
    if (length >= 0.00001f) {
        z = Vec3Scale(d, 1.0f / length);
        Vec3 x;
        // Both choices are perpendicular to z, and picking by the larger of |z.x| and |z.y| keeps
        // the divisor above zero. For z = (0, 0, 1) the first gives x = (1, 0, 0); for z = (0, 1,
        // 0) the second gives x = (0, 0, -1).
        if (std::fabs(z.y) <= std::fabs(z.x))
            x = Vec3Scale(Vec3(z.z, 0.0f, -z.x), 1.0f / std::sqrt(z.x * z.x + z.z * z.z));
        else
            x = Vec3Scale(Vec3(0.0f, z.z, -z.y), 1.0f / std::sqrt(z.y * z.y + z.z * z.z));
        frame.SetColumn(0, x);
        frame.SetColumn(1, Vec3Cross(z, x));
        frame.SetColumn(2, z);
    }
    // The first particle sits kInset inside the shell, so the model's origin lies that far behind
    // it, matching the placement in Spawn.
    frame.SetTranslation(Vec3Sub(a, Vec3Scale(z, kInset)));
    WriteInstance(shell.instance, shell.kind, frame);
    const Vec3 margin(kMargin, kMargin, kMargin);
    *box_min = Vec3Sub(Vec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)), margin);
    *box_max = Vec3Add(Vec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)), margin);
}

void CQuorvShellExtractor::ReportImpact(const t_shell& shell)
{
    if (shell.particle_count < 1)
        return;
    int touched = m_particles->TestAndClearTouched(shell.particles[0]);
    if (!touched && shell.particle_count > 1)
        touched = m_particles->TestAndClearTouched(shell.particles[1]);
    if (!touched)
        return;
    CPhysSimCtx::t_effect_request request;
    request.object = this;
    request.kind = shell.kind + 1;
    request.position = *m_particles->GetParticlePosition(shell.particles[0]);
    m_ctx->PlayEffect(&request);
}

// The time step is unused: expiry is compared with the context's clock and poses come from the
// particles. Removing a shell may move another to a new slot, but that shell's vertices move with
// it, so it does not matter whether it was already redrawn.
int CQuorvShellExtractor::Update(float)
{
    if (m_shell_count == 0)
        return 1;
    if (!Lock())
        return 0;
    const float now = m_ctx->GetTime();
    // The box starts inside out, so the first shell's box replaces both corners.
    Vec3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    int boxed = 0;
    for (int32_t entry = m_shells.FirstEntry(); entry >= 0;) {
        // Read before the entry can be removed, as a removed entry no longer leads on.
        const int32_t next = m_shells.NextEntry(entry);
        t_shell& shell = m_shells.Value(entry);
        if (now > float(shell.expiry)) {
            RemoveShell(shell);
            m_shells.Remove(entry);
        } else if (shell.particle_count == 2) {
            Vec3 box_min, box_max;
            UpdateShellPose(shell, &box_min, &box_max);
            lo = Vec3(std::min(lo.x, box_min.x), std::min(lo.y, box_min.y), std::min(lo.z, box_min.z));
            hi = Vec3(std::max(hi.x, box_max.x), std::max(hi.y, box_max.y), std::max(hi.z, box_max.z));
            boxed = 1;
            ReportImpact(shell);
        }
        entry = next;
    }
    Unlock();
    if (!boxed)
        return 1;
    // The old box is fetched before SetBounds overwrites it, because UpdateSubdivision takes both
    // the old and the new one.
    Vec3 old_min, old_max;
    GetLocalBounds(&old_min, &old_max);
    SetBounds(lo, hi);
    UpdateSubdivision(old_min, old_max, lo, hi);
    return 1;
}
