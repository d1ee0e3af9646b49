/*
 * Keeps one log file for the process and appends a flushed entry for each message. OpenHtmlLog has
 * to succeed first; until then the writers format their message and drop it. Both writers advance
 * the same counter.
 */
#include "foundation/kernel/html_log.h"

#include "foundation/kernel/limits.h"
#include "foundation/strings/format_args.h"
#include "foundation/strings/wide_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

struct t_html_log {
    std::FILE* file = nullptr;
    std::string path;
    int line_counter = 1;
};

t_html_log& Log()
{
    // Built on the first call, so a message logged while other statics are still being constructed
    // finds a valid record.
    static t_html_log log;
    return log;
}

const char* const kHeader[] = {
    "<html>",
    "<head>",
    "<meta http-equiv=\"Content-Language\" content=\"en-us\">",
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
    "<meta name=\"GENERATOR\" content=\"Nimbrel engine\">",
    "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">",
    "</head>",
    "<body bgcolor=\"#000080\">",
};

}  // namespace

bool OpenHtmlLog(const char* path)
{
    t_html_log& log = Log();
    if (log.file) {
        std::fclose(log.file);
        // Cleared before the new file is tried, so a failed open leaves the log closed and not a
        // stale handle.
        log.file = nullptr;
        log.path.clear();
    }
    if (!path)
        return false;
    std::FILE* file = std::fopen(path, "w");
    if (!file)
        return false;
    log.file = file;
    log.path = path;
    log.line_counter = 1;
    for (const char* line : kHeader)
        std::fprintf(file, "%s\n", line);
    std::fflush(file);
    return true;
}

void HtmlLog(int size, uint32_t argb, const char* format, ...)
{
    char message[kHtmlMessageSize];
    CV_FORMAT_ARGS(message, format);
    t_html_log& log = Log();
    if (!log.file)
        return;
    std::fprintf(log.file, "<p><b><font face=\"Arial\" size=\"%d\" color=\"#%6X\">%s</font></b></p>\n", size,
                 static_cast<unsigned>(argb), message);
    std::fflush(log.file);
    // Counts entries, not lines of text: after two paragraphs in a new log, the next error starts
    // with "error#3: ".
    ++log.line_counter;
}

void HtmlLogErrorW(const char16_t* format, ...)
{
    char16_t message[kHtmlMessageSize];
    CV_FORMAT_ARGS(message, format);
    t_html_log& log = Log();
    if (!log.file)
        return;
    // The extra 32 characters hold the prefix: "error#", at most 11 for the number, and ": ".
    char16_t line[kHtmlMessageSize + 32];
    FormatW(line, sizeof(line) / sizeof(line[0]), u"error#%i: %s", log.line_counter, message);
    std::fputs(WideToCp1252(line).c_str(), log.file);
    std::fflush(log.file);
    ++log.line_counter;
}

const char* GetHtmlLogPath()
{
    return Log().path.c_str();
}

int GetHtmlLogLineCounter()
{
    return Log().line_counter;
}
