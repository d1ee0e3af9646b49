// CSimulationList: the game's list of simulated game objects in the order
// they were added. Each object keeps its own node (CGameSimObjectIface's sim
// node), so removal needs no search, and every running walk keeps a cursor
// that removal moves on: an object may remove itself or others while the
// list is walked.
#pragma once

#include "game/game_imports.h"

#include <functional>
#include <vector>

struct t_sim_node {
    CGameSimObjectIface* object = nullptr;
    t_sim_node* prev = nullptr;
    t_sim_node* next = nullptr;
};

class CSimulationList {
public:
    CSimulationList() = default;
    // Frees the nodes; the objects are not touched beyond clearing their node.
    ~CSimulationList();
    CSimulationList(const CSimulationList&) = delete;
    CSimulationList& operator=(const CSimulationList&) = delete;

    // Appends the object (which must hold no node) and gives it its node.
    void Append(CGameSimObjectIface* object);
    // Unlinks the object's node (running walks move past it) and clears it → 1; 0 without a node.
    int Remove(CGameSimObjectIface* object);
    // Calls the function with every object in list order; objects removed during the walk are
    // skipped, objects appended during it are visited.
    void ForEach(const std::function<void(CGameSimObjectIface*)>& visit);
    int GetCount() const { return m_count; }
    // The first object, or null.
    CGameSimObjectIface* GetFirst() const { return m_head ? m_head->object : nullptr; }

private:
    t_sim_node* m_head = nullptr;
    t_sim_node* m_tail = nullptr;
    int m_count = 0;
    std::vector<t_sim_node**> m_cursors;  // the next node of every running walk
};
