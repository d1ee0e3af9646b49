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

// Memory: every allocation of the program goes through the counted global
// operator new and delete (memory/malloc_wrap.h) in front of g_allocator.
#include "foundation/memory/malloc_wrap.h"           // counted operator new/delete and helpers:
//   GetAllocCount / GetFreeCount / GetAllocCallCount  allocations, frees, both together since start (32-bit, never reset)
//   FormatAllocStatistics                             writes "<allocs> allocs, <allocs - frees> alloc-d"
//   CallocCounted                                     count * size zeroed bytes, null on overflow; free with delete[]
//   StrDup / StrDupW                                  new copy of an 8-/16-bit text, null for null; free with delete[]
//   AlignedAlloc / AlignedFree                        block at any alignment; free only with AlignedFree
#include "foundation/memory/small_block_allocator.h" // g_allocator: CSmallBlockAllocator behind operator new;
//   Alloc/Free serve blocks below 4081 bytes from 4096-byte chunks to the owning (first allocating, main) thread
//   without a lock; other threads' requests go to the process heap; WalkUsedBlocks visits the blocks in use;
//   UsableSize of a block
#include "foundation/memory/small_block_cache.h"     // CSmallBlockCache: a thread's freed blocks of up to 1024 bytes,
//   handed out again by exact size, given back to the allocator half a bin at a time and by Flush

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
#include "foundation/object/base_object.h"     // CBaseObject; GetSceneObjectName answers null until the scene object overrides it
#include "foundation/object/dde_interface.h"   // CDDE_Interface: carrier base of data-extension records (store made by the
                                               //   core's service once installed; null/0 and a debugger line before),
                                               //   AppendDDEClassName, SetDDERecordService

// Names and texts.
#include "foundation/strings/crc32.h"          // Crc32, Crc32NoCase, NameCrc, Crc32Strings, CNameKey
#include "foundation/strings/format_args.h"    // CV_FORMAT_ARGS: a variadic function's arguments into a bounded array
#include "foundation/strings/shared_str.h"     // CSharedStr, CSharedStrTab
#include "foundation/strings/wide_text.h"      // FormatW, WideToCp1252, WideToUtf8

// Values.
#include "foundation/ntuple/ntuple.h"          // CNTuple

// Performance counters.
#include "foundation/perf/perf_monitor.h"      // CPerfMonitor, CPerfMonitorMgr, CV_PERF_MONITOR

// Math: single-precision vectors, 4x4 matrices (column vectors, p' = M p) and quaternions.
#include "foundation/math/vec3.h"              // Vec3 and its inline arithmetic (no guard against zero length),
                                               //   Vec3MaxInPlace / Vec3MinInPlace
#include "foundation/math/fast_inv_sqrt.h"     // FastInvSqrt: the one fast 1/sqrt(x) estimate (x > 0, error < 0.2%);
                                                 //   Vec3FastDistance from it
#include "foundation/math/fast_exp.h"          // FastExp: e^x from the bit pattern (error about 6%, argument clamped to +-700)
#include "foundation/math/approach.h"          // Approach: a value moved toward a goal by at most speed x time
#include "foundation/math/matrix44.h"          // Matrix44: products, point and direction transforms, inverses, MatrixRotationY
#include "foundation/math/quat.h"              // Quat: axis-angle, matrix round trip, product, rotation, slerp
#include "foundation/math/matrix_utils.h"      // validity tests, decomposition, rigid blend, cube faces, oblique clip,
                                               // general inverse (Matrix44Inverse), point projection (Vec3ProjectArray),
                                               // Mat44Orthonormalize (keeps column 2's direction)
#include "foundation/math/look_at.h"           // BuildLookAtMatrix (view of an eye, target, up, roll), AxisAngleMatrix,
                                               //   MakeRotationAroundPivot, CameraBasisFromDirection (0 looking along up)
#include "foundation/math/smooth_cd.h"         // SmoothCD: critically damped step toward a target (velocity carried)

// Random numbers: all randomness comes from MT19937 generators (MsvcRand only rebuilds stored tables).
#include "foundation/random/mt_random.h"       // CMTRandom, g_random (seeded before main), Random, RandRange, RandUnit
#include "foundation/random/msvc_rand.h"       // MsvcRand: the old C run-time rand sequence, for tables stored data relies on

// Utilities.
#include "foundation/util/int_hash.h"          // WangHash32, WangHash32NoFold (its first five steps): 32-bit key mixers
#include "foundation/util/md4.h"               // MD4 digest (RFC 1320) and Md4Hash32 of a buffer
#include "foundation/util/named_callback.h"    // CNamedCallback: target + bound function, Invoke(record) → int32,
                                               // SetName keeps the pointer (no copy)
#include "foundation/util/range_allocator.h"   // CRangeAllocator: first-fit runs of integers, -1 when none fits

// Operating-system services: plain functions on the main thread unless stated; failures answer 0 or null.
#include "foundation/os/command_line.h"        // SplitCommandLine: arguments by white space, quotes and backslashes
#include "foundation/os/cpu.h"                 // x87 precision stack, CPU features, vendor, MHz, memory, FastMemset, SleepMs
#include "foundation/os/dir.h"                 // folders and files: exists, make, copy, times, home folder, listing
#include "foundation/os/heap_dump.h"           // HeapDump: histogram of the blocks in use through an object's Log
#include "foundation/os/host_path.h"           // HostPath: engine path to host path, letter case matched on disk;
                                               // CFolderSnapshot: a batch of look-ups checks each folder once
#include "foundation/os/redir.h"               // CRedir: child process with its output read on a thread of its own
#include "foundation/os/registry.h"            // ReadRegistryValue: no settings store here, always 0
#include "foundation/os/threads.h"             // threads, critical sections, dynamic libraries
#include "foundation/os/timer.h"               // GetTimeMs (double ms), GetTimeSec: monotonic time since program start;
                                               // SetVirtualClock / AdvanceVirtualClock: a clock moved only when told
#include "foundation/os/ui.h"                  // message pump and boxes, wait cursor, shortcut keys, cursor lock

// Platform services (an import the platform library fills in).
#include "foundation/platform_services.h"      // IPlatformServices, GetPlatformServices, SetPlatformServices

// Geometry: boxes, silhouettes, hulls, point sets, line-triangle tests.
#include "foundation/geometry/bounding_types.h"  // ObbRecord, BoundingVolume
#include "foundation/geometry/box_queries.h"     // SegmentIntersectsObb, PointObbDistanceSq, TransformAabb, IntersectSegmentBox, IntersectSegmentTriangleList, TransformBoundingVolume, Max3,
                                                 //   SegmentOverlapsAABB (box grown by 0.05), SegmentIntersectsAABB (miss, entry, start inside)
#include "foundation/geometry/box_silhouette.h"  // ProjectedBoxArea, ObbSilhouettePlanes, AabbSilhouettePlanes
#include "foundation/geometry/hull.h"            // ConvexHull2D, PointsSilhouetteHull, CalcPolygonEdgePlanes
#include "foundation/geometry/point_sets.h"      // AabbOfPoints, FitOrientedBox, BoundingSphereOfPoints
#include "foundation/geometry/primitive_isec.h"  // AABBOverlap, SphereOverlapsAABB, OBBIntersectsAABB, AABBIntersectsPrimitive,
                                                 // AABBPlanesTest: box tests, touching counts, bad kinds answer 0
#include "foundation/geometry/ray_triangle.h"    // RayTriangleIntersect(Culled), MakePerpendicularBasis
#include "foundation/geometry_kit.h"             // IGeometryKit, GetGeometryKit, SetGeometryKit

// Curves and pictures.
#include "foundation/tcbspline/tcb_spline.h"     // CTCBSpline
#include "foundation/sw_canvas/sw_canvas.h"      // CSWCanvas (fonts: sw_canvas/canvas_font.h)

// Network: TCP connections and the one-client listener.
#include "foundation/net/netdrv.h"               // CNetDrv
#include "foundation/net/net_settings.h"         // SetNetListenAddress ("Network\\listen address")

// Files: engine paths (backslashes, any case) on the case-sensitive disk, and
// the file systems over folders, ZIP archives and both layered. Their import,
// the core's alternate data path, is ICoreDataPaths in core_imports.h.
#include "foundation/common/path_text.h"              // NormalizePath, UpperCase, WildcardMatch, SplitPath, IsWindowsDrivePath
#include "foundation/core_imports.h"                  // ICoreDataPaths
#include "foundation/filesystem/file_system.h"        // CFileSystem, FSHandle, CNameList; WriteTime (disk time of an open file, 0 for archives)
#include "foundation/filesystem/host_file.h"          // CHostFile (WriteTime: taken when opened)
#include "foundation/filesystem/local_file_system.h"  // CLocalFileSystem
#include "foundation/filesystem/multi_file_system.h"  // CMultiFileSystem (Mount, Unmount)
#include "foundation/filesystem/zip_file_system.h"    // CZIPFileSystem (mapped archive; the first of names sharing a key wins)

// Character sources and the LZW codec.
#include "foundation/compress/lzw_codec.h"            // LzwEncoder, LzwDecoder, CLzwCodec
#include "foundation/io/source.h"                     // CSource
#include "foundation/io/source_disk.h"                // CSourceDisk
#include "foundation/io/source_f.h"                   // CSourceF
#include "foundation/io/source_lzw.h"                 // CSourceLZW
#include "foundation/io/source_mem.h"                 // CSourceMem

// Handles, observers and delayed events.
#include "foundation/object/event_queue.h"            // CEventQueue, CEventTarget, g_event_target_family
#include "foundation/object/obj_ref.h"                // CObjRefFamily (static, never destroyed), CObjReferenceable, CObjRef
#include "foundation/object/observer_mgr.h"           // CObserverMgr

// Base parts and accessors of other subsystems' classes. CBaseObject's GetSceneObjectName,
// GetBoundGameObject, GetBoundSceneObject and GetSceneObjectRef answer null until the scene
// object (name, game object, own handle) and the game object (scene object) override them.
#include "foundation/object/scene_object_refs.h"      // g_scene_object_family, ISceneObjectFinder (reading context),
//   SceneObjectRefName / GameObjectRefName (null for none), FindSceneObjectRef / FindGameObjectRef (one lookup,
//   null for none), CSceneObjectRef (keeps the found handle, a null one when nothing is found; Resolve → 1)
#include "foundation/object/sound_emitter.h"          // CSoundEmitter, g_sound_emitter_family (4096; a static emitter
//   holds slot 0 for the whole run): every operation → 1, duration 0.0, sound id 0; GetOwner null once the owner went
#include "foundation/object/ref_target_iterator.h"    // CRefTargetIterator, IRefTargetListProvider: the list goes back once
#include "foundation/object/terrain_mat_layer_base.h" // CTerrainMatLayerBase, ITerrainLayerStore: four layer floats (0.0), the
//   store's count and second query forwarded; asserts without a store
#include "foundation/object/shared_bases.h"           // CProviderBase ("", "", "CLASSID_UNKNOWN", 0), CRenderClientBase
//   (three zero words), CRenderTextureBase (nothing), CTextureSurfaceDesc (SetDesc → 1), CPendingValue (set above 0.001)

// Token streams: the token record, the text and binarized lexers (the shared
// pair g_TextLexer and g_BinLexer lives from static initialisation to exit),
// input and output streams, memory files. A reader pushes a lexer on an
// opened CIStream and pops it when done; lexical errors go to standard error
// and reach the reader as an end token.
#include "foundation/io/token.h"                      // CToken, ETokenKind, TokenKindName, TokenCategory
#include "foundation/io/lexer.h"                      // CTokenStream, CLexer
#include "foundation/io/text_lexer.h"                 // CTextLexer (BASIC, EXTENDED; GetSymbolText; a keyword table
                                                      //   declared sorted by upper-case bytes is searched by halving), g_TextLexer
#include "foundation/io/bin_lexer.h"                  // CBinLexer (a configuration, or any last kind), g_BinLexer
#include "foundation/io/istream.h"                    // CIStream (Read / Skip of raw bytes → 0 when short), SkipTokenBlock
#include "foundation/io/ostream.h"                    // COStream, COStreamLZW, COStreamMem
#include "foundation/io/file_mem.h"                   // CFileBase, CFileMem (zlib compressed form)
#include "foundation/io/token_number.h"               // TokenAsFloat, ReadTokenAsFloat: INTEGER or REAL (REALD
                                                      //   on request) as a float, clamped to the float range
#include "foundation/io/byte_order.h"                 // LoadU32, StoreF32, ... little-endian fields
#include "foundation/io/text_token_reader.h"          // CTextTokenReader (tokens of a text in memory; pushes and pops its lexer), ReadsAsSingleWord

// Command lists: named commands whose parameter texts parse on demand into up to
// 16 typed slots (float, string, int) and can be written back with Dump.
#include "foundation/cmdlist/cmd_list.h"              // CCmdList, t_cmd_record

// Object serialisation: CBaseObject::Write/Read and CRTTI::Write/Init walk the
// member tables; members naming other objects use these.
#include "foundation/serialize/serialization.h"       // CSerialRef, CSerialCustom, WriteSerialPtr, WriteSerialRef, ReadSerialRef,
                                                      //   Write/ReadRegisteredObject (a registered record as objects are written)

// Small common helpers, pooled lists, noise and waveforms.
#include "foundation/common/path_helpers.h"           // FileExists, FileWriteU8/U16, PathReplaceExt, PathGetExt/Dir/FileName, RelativeDir, PathHash, NormalizedPathHash
#include "foundation/common/text_helpers.h"           // IsPowerOfTwo, IsValidPathText, StrUpper, SplitString, JoinStrings, SplitTrailingNumber, ...
#include "foundation/common/node_pool.h"             // CNodePool, CSharedNodePool: fixed-size nodes in blocks of 255 kept until the
                                                      //   pool goes; one pool per node type from its first owner to its last
#include "foundation/util/hyper_list.h"               // CHyperList, CHyperList20, CHyperListHandle; Free (one entry),
                                                      //   TakeFirst (false when empty), FreeList (elements and head)
#include "foundation/util/noise.h"                    // g_noise1d/2d/3d (built before main), Noise1D, EvalWaveform

// Value pairs, string tables and the user list.
#include "foundation/values/value_pair.h"             // CCIDValuePairBase, CCIDValuePair
#include "foundation/values/string_table.h"           // CStringTable, LoadUserProfiles, GetFirstUserProfile, ClearUserProfiles
