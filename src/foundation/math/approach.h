// Approach: a value moved toward a goal at a bounded speed, for smoothed
// factors (sound occlusion, fades).
#pragma once

// The value moved toward the goal by at most speed * time, never past it (speed and time >= 0).
inline float Approach(float value, float goal, float speed, float time)
{
    const float step = speed * time;
    if (value < goal)
        return value + step < goal ? value + step : goal;
    return value - step > goal ? value - step : goal;
}
