// The memory report of a waypoint set: the sizes of its own storage, one
// line each, and their sum.
#include "collide/grid/spatial_grid.h"
#include "navigation/waypoint_data.h"
#include "navigation/waypoint_vis_table.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Appends the printf-style line to the report.
void AppendDumpLine(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line longer than 255 characters is cut off, because vsnprintf never writes past the buffer and
// always terminates it.
void AppendDumpLine(std::string* text, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    *text += line;
}

}  // namespace

// Replaces whatever the string held and returns 1. The string must not be null.
int CWaypointData::Dump(std::string* text)
{
    int64_t grid = 0;
    if (m_grid) {
        // The grid counts its object, one 32-bit value per cell, and the pool's entries by
        // capacity, so unused entries are included. Widening before multiplying keeps the products
        // from overflowing 32 bits.
        grid = int64_t(sizeof(CSpatialGrid3D)) + int64_t(m_grid->GetCellCount()) * int64_t(sizeof(int32_t)) +
               int64_t(m_grid->GetPool().GetCapacity()) * int64_t(sizeof(CSpatialGrid3D::CPool::t_entry));
    }
    int64_t visibility = 0;
    // At most one visibility table is counted, with the triangular one taking precedence.
    if (m_vis_tri)
        visibility = int64_t(sizeof(CWaypointVisTable1)) + m_vis_tri->GetByteLength();
    else if (m_vis_rect)
        visibility = int64_t(sizeof(CWaypointVisTable2)) + m_vis_rect->GetByteLength();
    const int64_t main = sizeof(*this);
    // The size follows the capacity while the report prints the count: with 10 waypoints in room
    // for 64, it shows num:10 beside the size of 64.
    const int64_t waypoints = int64_t(m_capacity) * int64_t(sizeof(t_waypoint));
    // BuildNeighbourLists stores an edge once for each of its two waypoints, so this length counts
    // list entries, not edges.
    const int64_t neighbours = m_neighbours ? int64_t(m_neighbour_length) * int64_t(sizeof(int32_t)) : 0;
    const int64_t groups = int64_t(m_group_count) * int64_t(sizeof(t_group));
    const int64_t group_indices = int64_t(m_group_index_length) * int64_t(sizeof(int32_t));
    const int64_t total = main + waypoints + neighbours + groups + group_indices + grid + visibility;
    text->clear();
    *text += "-------------------------------\nCWaypointData Dump: \n";
    // The casts make the arguments match %lld whatever type int64_t is on the platform.
    AppendDumpLine(text, "Main Size: %lld \n", (long long)main);
    AppendDumpLine(text, "Waypoints: num:%d, size:%lld \n", m_count, (long long)waypoints);
    AppendDumpLine(text, "Waypoint Edges: num:%d, size:%lld \n", m_neighbours ? m_neighbour_length : 0,
                   (long long)neighbours);
    AppendDumpLine(text, "Groups: num:%d, size:%lld \n", m_group_count, (long long)groups);
    AppendDumpLine(text, "Group Edges&Waypoints: num:%d, size:%lld \n", m_group_index_length, (long long)group_indices);
    AppendDumpLine(text, "CSpatialGrid3d: size:%lld \n", (long long)grid);
    AppendDumpLine(text, "Visibility: size:%lld \n", (long long)visibility);
    // The units are binary: 1572864 bytes print as 1536 kB and 1.5 MB.
    AppendDumpLine(text, "Total Mem: size:%lld; %fkB %fMB", (long long)total, double(total) / 1024.0,
                   double(total) / 1048576.0);
    return 1;
}
