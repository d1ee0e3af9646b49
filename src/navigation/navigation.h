// What the navigation subsystem offers the engine: the waypoint sets and the
// navigation graphs of a scene, and a few shared geometry and scene services.
// Its imports are in navigation_imports.h.
//
// Lifecycle: every scene makes its waypoint sets by the factory "WAYPOINTDATA"
// (registered from the scene link list when the program starts). A set is read
// from its scene block (Load, through the scene's Init), which lays its grid
// over its waypoints and gives ground ("ai_waypoints") and helicopter
// ("ai_helicopters") sets their neighbour lists; the scene's load hook binds
// its visibility target; the scene keeps the set named "ai_waypoints" as its
// IAIWaypointSet and prepares its waypoints. Rebuild (the editor) makes the
// edges and the visibility table anew. Everything runs on the main thread; a
// set's lookups share its scratch lists, so a filter called by a lookup must
// not start another lookup with a filter or walk test on the same set.
//
//   waypoint_data.h       CWaypointData (helper kind 5; registered "CWaypointData"): the records
//                         t_record_base (position, neighbours, count, search node: shared with the
//                         group records of the path search) and t_waypoint (edge references,
//                         object, ID, flags, group), t_edge, the flags WPF_MARKED 1,
//                         WPF_NO_GROUND 2, WPF_RESERVED 4; the scene block (Save: the whole block;
//                         Load → 1, or 0 at the first bad token with what was read kept; "Waypoint
//                         ID %d duplicit:" for a repeated ID); waypoints by index and ID
//                         (AddWaypoint → ID or -1; the next free ID only rises), marks and
//                         reservations; edges (AddEdge, AddEdgeByIDs → 0 for an unknown ID,
//                         FindEdge → -1 when none, RemoveEdge, RemoveWaypointEdges, GetFirstEdge /
//                         GetNextEdge → -1 at the end, GetEdgePoints: how the physics plug-in walks a
//                         "NAVIGATION_CONSTR" set); visibility (GetVisibility / GetVisibilityAt → 0
//                         without a table or outside it, BuildVisibility → 0 with one Error for a
//                         target that is no waypoint set, MatchVisTable / AllocVisTable for the stored
//                         section); lookups (GetNearestWaypointIndex → -1 when none qualifies,
//                         CollectWaypointsInRadius → a scratch list to ReleaseList,
//                         FindSurroundingWaypoints → 0, 1 or 3, IsPointInTriangleXZ); edge
//                         construction (BuildEdges, ConnectWaypoint → 0 for an unknown ID,
//                         BuildNeighbourLists, IsWalkClear, IsGroundFree, InCircleXZ exact at any
//                         coordinate); IAIWaypointSet (scene_imports.h) for the scene; the search
//                         machinery (BeginSearch / AllocSearchNode → null when no block / EndSearch,
//                         the heap HeapPush / HeapPop / HeapRemove / HeapCheck); the path query
//                         (QueryPath → 1 with the points, 0 with nothing written; FindPath,
//                         EstimateCost); groups (BuildGroups → 0 with no groups when memory runs
//                         out, AreConnected); the expansion queries (FindNearestVisibleWaypoints,
//                         FindNearestMatchingWaypoint, VisitByCost with ReleaseVisitList: the whole
//                         list back); DebugDraw on a render device (nothing without the core render
//                         settings' label colour and distance) and Dump (the memory report → 1).
//                         CWaypointDataImpl: the factory's product (reports CWaypointData's
//                         descriptor): the visibility build's segments against the scene with a
//                         one-object blocker cache and the build's statistics line
//   waypoint_vis_table.h  CWaypointBitTable, CWaypointVisTable1 (triangular: b bits a waypoint pair)
//                         and CWaypointVisTable2 (rectangular: the set's waypoints by the target's):
//                         64-bit sizes, bit k in byte k >> 3 at bit k & 7; an index outside answers 0
//   graph/navig_graph.h   CNavigGraph (helper kind 2; factory "navigation", registered from the scene
//                         link list; "CNavigGraph"): named nodes (CreateNode → null for a taken name,
//                         generated "NODE%d" names skip taken ones; FindNode case-sensitive; GetNodes
//                         ascending, GetNodeList descending), directed valued edges (AddEdge updates
//                         an existing one; AddEdgeByName → null for an unknown name; GetEdges: nodes
//                         in name order, edges oldest first: how the physics plug-in walks
//                         "navigation_agents_constr"), RemoveNode (destroy: every edge from and to
//                         the node goes), the scene block (Init / WriteRecord; an edge to an unknown
//                         node and a second node of a name are skipped with an Error), Clone,
//                         GetParams (cached until OnDDEChanged), AStar (null cost objects: the
//                         defaults; → the cycles measured; the path in GetPath, empty when none).
//                         CNavigNode (scene-object kind 5; "CNavigNode"; GetLayer is the graph's,
//                         SetLocked, GetNavigGraphName), CNavigEdge ("CNavigEdge"),
//                         CNavigEstimateQuery / CNavigEvaluateQuery (the cost objects' records)
//   graph/binary_heap.h   CBinaryHeap, CBinaryHeapItem: the search's open list (1-based, first growth
//                         to 1024 slots, then doubling; Push → 0 when it cannot grow)
//   nav_services.h        LineSegmentClosest (squared distance line-segment, s and t optional),
//                         RandomDirInCone (two g_random draws), CollectObjectsInSphere (geometry
//                         nodes only)
//
// AI sectors: every scene gets a CAISectorSubdiv as its AI-sector service (the hook is set when
// the core starts); after a fresh load the scene's AfterLoad rebuilds it (Build(1)). Agents
// register with it for their whole life and must be gone before it.
//   sectors/ai_sector_subdiv.h  CAISectorSubdiv (IAISectorSubdiv for the zones): the records t_sector
//                         and t_triangle; Build → 1 always (GetBuildErrors counts what it reported;
//                         a probe mesh past 65,536 points is refused with an Error); the vertical
//                         probe FindTrianglesBelow → 0 without a surface, FindSectorBelow → -1,
//                         TraceSector → 0; FindSectorRecord / FindSectorOfGraph / FindSectorByName
//                         (exact) → null when none; DumpInfo; Draw / DrawAgents (debug view);
//                         RegisterAgent / UnregisterAgent; TriangleArea2D, SectorsTouch
//   sectors/ai_sector.h   CAISector (handles in g_ai_sector_family, 2048 slots): name (copied on
//                         first use), group id (-1 once the graph is gone), colour, location counts,
//                         GetDoor / GetThreat → null and GetWaypoint → -1 out of range, neighbours,
//                         zone and graph handles, the agent list (AddAgent / RemoveAgent)
//   sectors/ai_location.h CAILocation: kinds path node, corner, threat, door, cover; its object by
//                         handle (GetPosition → 0 once the object is gone), links
//   sectors/ai_bsp_2d.h   CAIBsp2D: a sector's point tree of locations (Build → 1; QueryRadius → 0
//                         when the output could not take a leaf; GetNodeCount, GetDepth),
//                         SortByPartitionFlag
//   sectors/ai_agent.h    CAIAgent (IAIAgentInfo; owners provide GetOwner): SetTM moves it between
//                         sectors, OnSectorChanged (default: the left sector's zone, then the
//                         entered one's), ForgetSector
//   sectors/ai_records.h  ReadRecordWords / ReadRecordType: the "params" and "AI" records read
//                         word by word, never past the record
#pragma once
