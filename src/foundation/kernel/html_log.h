// The HTML log: a page of coloured paragraphs, one per logged line, flushed
// as each is written. Opened once by the core at start-up; never closed.
#pragma once

#include <cstdint>

// Opens (truncates) the file and writes the page header; false when it cannot be opened
// (then all HTML output stays silent). A log already open is closed first; a null path only closes it.
bool OpenHtmlLog(const char* path);

// Writes "<p><b><font face="Arial" size=.. color="#.."> message </font></b></p>" when a log is open.
void HtmlLog(int size, uint32_t argb, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes "error#<line>: message" (windows-1252, no line break) when a log is open.
void HtmlLogErrorW(const char16_t* format, ...);

// The path of the open log ("" when none) and the number of the next line.
const char* GetHtmlLogPath();
int GetHtmlLogLineCounter();
