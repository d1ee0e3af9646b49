// Particle, ParticleList and ParticlePool: the particles of the particle
// systems. A particle lives in the list of its emitter slot; the lists of
// every system take their records from one process-wide pool of 255-record
// blocks (foundation/common/node_pool.h: a released record is handed out
// again first; blocks stay until the pool goes). Each living particle system
// holds one ParticlePool reference: the first creates the pool, the last
// destroys it, and a system clears its lists before its reference goes.
// Main thread only.
#pragma once

#include "foundation/common/node_pool.h"
#include "foundation/math/vec3.h"

#include <cstdint>

// One particle: what the simulation steps and the emitter renderer draws.
struct Particle {
    float birth_time = 0.0f;
    float life = 0.0f;
    float size_start = 0.0f;      // size at birth
    float size_end = 0.0f;        // size at death
    uint32_t color_start = 0;     // 0xAARRGGBB at birth, alpha set
    uint32_t color_end = 0;       // at death
    float rot_start = 0.0f;       // radians at birth
    float rot_end = 0.0f;         // radians at death
    float cell_offset_u = 0.0f;   // texture cell: offset and scale of the coordinates
    float cell_offset_v = 0.0f;
    float cell_scale_u = 1.0f;
    float cell_scale_v = 1.0f;
    uint8_t cell = 0;             // current animation cell
    Vec3 position;
    Vec3 prev_position;           // position before the last step (streaks draw the trail)
    Vec3 velocity;
};

// A particle in its list.
struct t_particle_node {
    Particle particle;
    t_particle_node* prev = nullptr;
    t_particle_node* next = nullptr;
};

// A particle system's reference on the shared pool (see the top of this file).
using ParticlePool = CSharedNodePool<t_particle_node>;

// A doubly linked list of particles drawn from the shared pool; a ParticlePool
// reference must be held while the list has records. Walk it with Head and
// node->next; remove while walking with the cursor.
class ParticleList {
public:
    ParticleList() = default;
    ~ParticleList() { Clear(); }
    ParticleList(const ParticleList&) = delete;
    ParticleList& operator=(const ParticleList&) = delete;

    // Copies the particle into a fresh record at the tail → that record's particle.
    Particle* Add(const Particle& particle);
    // Returns every record to the pool; the cursor goes to null.
    void Clear();

    t_particle_node* Head() const { return m_head; }
    t_particle_node* Tail() const { return m_tail; }
    int Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    // Cursor: Rewind puts it on the head; Advance moves it on; RemoveAtCursor returns the record under
    // it to the pool and leaves it on the following record (nothing when the cursor is null).
    void Rewind() { m_cursor = m_head; }
    t_particle_node* Cursor() const { return m_cursor; }
    void Advance()
    {
        if (m_cursor)
            m_cursor = m_cursor->next;
    }
    void RemoveAtCursor();

private:
    t_particle_node* m_head = nullptr;
    t_particle_node* m_tail = nullptr;
    t_particle_node* m_cursor = nullptr;
    int m_count = 0;
};
