// CLevelDataGuard: marks the time a line of level data (a command list's
// "exec") runs in the core's shell. Level data must not start programs: while
// a guard lives the core script's "SpawnProcess" refuses with an Error.
// Guards nest. Main thread only.
#pragma once

class CLevelDataGuard {
public:
    CLevelDataGuard() { ++s_depth; }
    ~CLevelDataGuard() { --s_depth; }
    CLevelDataGuard(const CLevelDataGuard&) = delete;
    CLevelDataGuard& operator=(const CLevelDataGuard&) = delete;

    // 1 while any guard lives.
    static int IsActive() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};
