// What simulation objects run through others: command executors, which carry
// out one command of a command list over as many updates as it takes, and
// updaters, which a derived class attaches to be called in every update.
// Derived classes (game objects) supply both.
#pragma once

#include <cstdint>

class CCmdList;
struct t_cmd_context;

// One step of a running command, as the simulation object hands it over.
struct t_cmd_step {
    int32_t* state;           // the object's command state word; -1 means no command in progress
    t_cmd_context* context;   // the object's command context, reset before each new command
    float time;               // the update's simulation time
    float step;               // and its time step (0 when a list starts at once)
    CCmdList* list;           // the list the command belongs to
    int32_t index;            // the running command's index in the list
    int32_t restart = 0;      // set by the executor: the list starts over at its next run
};

class ICmdExecutor {
public:
    virtual ~ICmdExecutor() = default;
    // Carries the command on → 1 when it finished (the object then sets the state to -1), 0 while
    // it goes on; an executor whose command goes on sets the object's wait flag.
    virtual int Step(t_cmd_step& step) = 0;
};

class ISimUpdater {
public:
    virtual ~ISimUpdater() = default;
    // Called in every update of the object it is attached to, before its command list runs.
    virtual int Update(float time, float step) = 0;
};
