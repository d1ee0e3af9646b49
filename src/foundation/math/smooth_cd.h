// SmoothCD: critically damped smoothing of a value toward a target, the
// frame-rate independent spring the cameras use for heights and distances.
#pragma once

// Moves current toward target over about smooth_time seconds in a step of dt seconds; velocity
// carries the rate between calls and is updated. With omega = 2 / smooth_time and x = omega * dt:
// k = 1 / (1 + x + 0.48 x^2 + 0.235 x^3), c = current - target, t = (velocity + omega c) dt;
// velocity becomes (velocity - omega t) k and the result is target + (c + t) k. A step of 0
// returns current and keeps velocity exactly (target + c would round away from current).
inline float SmoothCD(float current, float target, float& velocity, float smooth_time, float dt)
{
    if (dt == 0.0f)
        return current;
    const float omega = 2.0f / smooth_time;
    const float x = omega * dt;
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * k;
    return target + (change + temp) * k;
}
