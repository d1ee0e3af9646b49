// What the foundation library offers the subsystems above it. Each header
// named here holds the operations with their one-line contracts.
//
// Lifecycle: KernelStartup runs first in main and KernelShutdown last; the
// core stores itself with SetKernelCore when it starts and clears it when it
// stops. Class descriptors, link-list callbacks and shared strings made by
// static initialisers are live before main; their tables are built on first use.
//
// Imports (interfaces that later subsystems fill in): foundation_imports.h.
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

// Files: engine paths (backslashes, any case) on the case-sensitive disk, and
// the file systems over folders, ZIP archives and both layered. Their import,
// the core's alternate data path, is ICoreDataPaths in core_imports.h.
#include "foundation/common/path_text.h"              // NormalizePath, UpperCase, WildcardMatch, SplitPath
#include "foundation/core_imports.h"                  // ICoreDataPaths
#include "foundation/filesystem/file_system.h"        // CFileSystem, FSHandle, CNameList
#include "foundation/filesystem/host_file.h"          // CHostFile
#include "foundation/filesystem/host_path.h"          // MapHostPath, IsWindowsDrivePath, ListHostFolder
#include "foundation/filesystem/local_file_system.h"  // CLocalFileSystem
#include "foundation/filesystem/multi_file_system.h"  // CMultiFileSystem (Mount, Unmount)
#include "foundation/filesystem/zip_file_system.h"    // CZIPFileSystem

// Character sources and the LZW codec.
#include "foundation/compress/lzw_codec.h"            // LzwEncoder, LzwDecoder, CLzwCodec
#include "foundation/io/source.h"                     // CSource
#include "foundation/io/source_disk.h"                // CSourceDisk
#include "foundation/io/source_f.h"                   // CSourceF
#include "foundation/io/source_lzw.h"                 // CSourceLZW
#include "foundation/io/source_mem.h"                 // CSourceMem

// Handles, observers and delayed events.
#include "foundation/object/event_queue.h"            // CEventQueue, CEventTarget, g_event_target_family
#include "foundation/object/obj_ref.h"                // CObjRefFamily, CObjReferenceable, CObjRef
#include "foundation/object/observer_mgr.h"           // CObserverMgr
