// What the foundation library offers the subsystems above it. Each header
// named here holds the operations with their one-line contracts.
//
// Lifecycle: KernelStartup runs first in main and KernelShutdown last; the
// core stores itself with SetKernelCore when it starts and clears it when it
// stops. Class descriptors, link-list callbacks and shared strings made by
// static initialisers are live before main; their tables are built on first use.
//
// Imports (interfaces that later subsystems fill in): foundation_imports.h,
// platform_services.h and geometry_kit.h (installed by the platform library).
#pragma once

// Kernel: assertions, debugger output, the kernel record and fatal errors, the HTML log, output channels.
#include "foundation/kernel/assert.h"          // AssertFailed, CV_ASSERT
#include "foundation/kernel/debug_output.h"    // DebugOutput, DebugPrintf, IsDebuggerAttached
#include "foundation/kernel/html_log.h"        // OpenHtmlLog, HtmlLog, HtmlLogErrorW
#include "foundation/kernel/kernel.h"          // KernelStartup, KernelShutdown, GetKernelCore, SetKernelCore, FatalError(W)
#include "foundation/kernel/output_channels.h" // level colours, OutputMessage(W)

// Class registry: descriptors, member tables, factories, link lists.
#include "foundation/rtti/factory_object.h"    // CFactoryObject, CSerializableObject, CFactory
#include "foundation/rtti/link_lists.h"        // AddCoreLink, AddGamesLink, AddSceneLink
#include "foundation/rtti/rtti.h"              // CRTTI, FindMember, ListContains, IsKindOfClass

// Base object: member access by path, dynamic values, Error/Log/Status.
#include "foundation/object/base_object.h"     // CBaseObject

// Names and texts.
#include "foundation/strings/crc32.h"          // Crc32, Crc32NoCase, NameCrc, Crc32Strings, CNameKey
#include "foundation/strings/shared_str.h"     // CSharedStr, CSharedStrTab
#include "foundation/strings/text_copy.h"      // CopyText, FreeText
#include "foundation/strings/wide_text.h"      // FormatW, WideToCp1252, WideToUtf8

// Values.
#include "foundation/ntuple/ntuple.h"          // CNTuple

// Performance counters.
#include "foundation/perf/perf_monitor.h"      // CPerfMonitor, CPerfMonitorMgr, CV_PERF_MONITOR

// Platform and clock.
#include "foundation/os/timer.h"               // GetTimeMs, GetTimeSec
#include "foundation/platform_services.h"      // IPlatformServices, GetPlatformServices

// Geometry: boxes, silhouettes, hulls, point sets, line-triangle tests.
#include "foundation/geometry/bounding_types.h"  // ObbRecord, BoundingVolume
#include "foundation/geometry/box_queries.h"     // SegmentIntersectsObb, PointObbDistanceSq, TransformAabb, IntersectSegmentBox, IntersectSegmentTriangleList, TransformBoundingVolume, Max3
#include "foundation/geometry/box_silhouette.h"  // ProjectedBoxArea, ObbSilhouettePlanes, AabbSilhouettePlanes
#include "foundation/geometry/hull.h"            // ConvexHull2D, PointsSilhouetteHull, CalcPolygonEdgePlanes
#include "foundation/geometry/point_sets.h"      // AabbOfPoints, FitOrientedBox, BoundingSphereOfPoints
#include "foundation/geometry/ray_triangle.h"    // RayTriangleIntersect(Culled), MakePerpendicularBasis
#include "foundation/geometry_kit.h"             // IGeometryKit, GetGeometryKit, SetGeometryKit

// Curves and pictures.
#include "foundation/tcbspline/tcb_spline.h"     // CTCBSpline
#include "foundation/sw_canvas/sw_canvas.h"      // CSWCanvas (fonts: sw_canvas/canvas_font.h)

// Network: TCP connections and the one-client listener.
#include "foundation/net/netdrv.h"               // CNetDrv
#include "foundation/net/net_settings.h"         // SetNetListenAddress ("Network\\listen address")
