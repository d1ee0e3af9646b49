// Debugger output: the channel that works at all times, before the core and
// the HTML log exist. On this platform it is standard error.
#pragma once

// Sends the text as it is to the debugger output.
void DebugOutput(const char* text);

// Formats (bounded, 2048 bytes) and sends the result to the debugger output.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when a debugger is attached to the process (TracerPid of the process status).
bool IsDebuggerAttached();

// Triggers a debugger breakpoint (the trap signal: without a debugger it ends the process).
void DebugBreakHere();
