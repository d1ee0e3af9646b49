// The agents' clipped move in the ground plane (x and z): a circle of the agent's radius slides
// from its position along a requested move against vertical wall segments, stopping head-on and in
// wedges, and a foot height is asked of the ground at every stop. Pure geometry over the walls it
// is given (CQuorvInterface_Agent gathers them from its sensor body's cached pairs each step).
#pragma once

#include <cstdint>

// One vertical wall: the segment (x0, z0) - (x1, z1) from yMin up to yMax; stamp marks the slide
// iteration that last touched it (0 at the start of a slide).
struct t_agent_wall {
    float x0, z0;
    float x1, z1;
    float yMin;
    float yMax;
    int32_t stamp;
};

// The foot height at (x, z), asked at every stop of a slide.
struct t_agent_ground {
    float (*height)(void* user, float x, float z);
    void* user;
    float At(float x, float z) const { return height(user, x, z); }
};

// Results of AgentClippedSlide.
enum EAgentSlide : int {
    AGENT_SLIDE_LIMIT = 0,    // the hit limit was reached: the agent stays where it was
    AGENT_SLIDE_MOVED = 1,
    AGENT_SLIDE_STOPPED = 2,  // head-on, wedged or without a direction left: out holds the stop
};
// Wall hits one slide takes at most.
constexpr int kAgentSlideMaxHits = 4000;

// The move from pos (x, z) at height y with velocity m (x, z) over dt for a circle of radius r and
// an agent of the height h, against count walls (their ends may be given in any height order: the
// slide sorts yMin and yMax and resets the stamps): out (x, z) and out_y receive where it ends.
// A wall counts at height y when neither y + h <= yMin nor y >= yMax.
int AgentClippedSlide(t_agent_wall* walls, int count, const float pos[2], float y, float r, float h, const float m[2],
                      float dt, float out[2], float* out_y, const t_agent_ground& ground);

// Results of AgentSweepCircle.
enum EAgentSweep : int {
    AGENT_SWEEP_DEGENERATE = -1,  // the wall is shorter than 0.003 units
    AGENT_SWEEP_MISS = 0,
    AGENT_SWEEP_HIT = 1,          // contact, normal (from the wall point touched to the contact) and distance
    AGENT_SWEEP_TOUCHING = 2,     // the circle already touches (normal from the wall point to p)
};
// The circle of radius r at p (x, z) moved along the unit direction q until it meets the wall's
// segment: on AGENT_SWEEP_HIT the distance moved, the centre there and the contact normal (of unit
// length on the wall's face, unnormalised at an end point).
int AgentSweepCircle(const float p[2], const float q[2], float r, const t_agent_wall& wall, float contact[2],
                     float normal[2], float* distance);
