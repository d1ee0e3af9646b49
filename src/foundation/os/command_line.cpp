/*
 * Splits a command line at blanks outside double quotes; an unclosed quote runs to the end of the
 * text.
 */
#include "foundation/os/command_line.h"

std::vector<std::string> SplitCommandLine(const char* command_line)
{
    std::vector<std::string> args;
    if (!command_line)
        return args;
    const char* p = command_line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'))) {
            if (*p == '\\') {
                size_t backslashes = 0;
                while (*p == '\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(backslashes / 2, '\\');
                    // Three backslashes and a quote give one backslash and a literal quote. Two
                    // give one backslash, and the quote is left for the next pass, which toggles
                    // quoting.
                    if (backslashes % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(backslashes, '\\');
                }
            } else if (*p == '"') {
                quoted = !quoted;
                ++p;
            } else {
                arg += *p++;
            }
        }
        // Pushed even when empty, so a bare pair of quotes yields an empty argument.
        args.push_back(arg);
    }
    return args;
}
