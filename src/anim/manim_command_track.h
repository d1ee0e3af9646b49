// CMAnimCommandTrack: the named commands of a graph node at times within a
// period, read from the node's annotation child "commands" (entries of a
// command and its time, and "$period"). The owners of animated objects ask
// for the commands that fall into the window of time just played; at most one
// period of commands is delivered however much time passed. Made by the
// node's Link and owned by the node.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <vector>

class CCIDValuePair;

class CMAnimCommandTrack : public CBaseObject {
public:
    // Reads the entries of the map in its order: an entry whose value is no number is reported
    // ("Invalid meta-anim command#%d in \"%s\"", its index and the source) and skipped; one whose
    // name is empty or starts with "$" is a parameter; every other is a command at its value's
    // time. "$period" gives the period (a missing one is reported, "Undedined $period in \"%s\"",
    // and 1.0 stays). The commands are sorted by time → 1.
    int Init(CCIDValuePair* map, const char* source);
    int GetCount() const { return int(m_entries.size()); }
    // The command text of entry i (by time), null out of range.
    const char* GetCommandName(int index) const;
    // The first and last entry's time, -1.0 without entries.
    float GetFirstTime() const { return m_first_time; }
    float GetLastTime() const { return m_last_time; }
    float GetTrackPeriod() const { return m_period; }
    // Appends the text of every command due between start and end, taking the period into
    // account (a window of zero length gives the commands at exactly that time; a period of
    // exactly 0 gives none) → 1.
    int Collect(float start, float end, std::vector<const char*>& out) const;
    // Logs "%.3f \"%s\"" (time, command) for every entry through the target.
    void Dump(CBaseObject& log) const;

private:
    struct t_entry {
        float time;
        CSharedStr command;
    };
    // The commands with x <= t < y in time order; with x == y those at exactly x.
    void CollectRange(float x, float y, std::vector<const char*>& out) const;

    std::vector<t_entry> m_entries;
    float m_first_time = -1.0f;
    float m_last_time = -1.0f;
    float m_period = 1.0f;
};
