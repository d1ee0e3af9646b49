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
#include "foundation/strings/wide_text.h"      // FormatW, WideToCp1252, WideToUtf8

// Values.
#include "foundation/ntuple/ntuple.h"          // CNTuple

// Performance counters.
#include "foundation/perf/perf_monitor.h"      // CPerfMonitor, CPerfMonitorMgr, CV_PERF_MONITOR

// Platform and clock.
#include "foundation/os/timer.h"               // GetTimeMs, GetTimeSec
#include "foundation/platform_services.h"      // IPlatformServices, GetPlatformServices
