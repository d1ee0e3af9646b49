/*
 * Turns the text of an output list into entries, one for each line that is neither blank nor a
 * comment. Reading a file only loads its bytes and hands them to the parser, with the file's path
 * as the name used in messages. Each line is split into words, its path is checked for form and
 * then for repetition, and the remaining words become parameters. The first bad line ends the
 * parse with a message and false.
 */
#include "output_list.h"

#include "foundation/kernel/debug_output.h"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// '\r' counts as a blank because the list is read in binary mode, so lines ending in "\r\n" still
// carry it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits a line into words at blanks; a double-quoted stretch belongs to its
// word without the quotes. False for an unclosed quote.
bool SplitWords(const std::string& line, std::vector<std::string>* words)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        std::string word;
        // Quotes may open in the middle of a word: text="two words" becomes the single word
        // text=two words. A bare "" still yields a word, an empty one.
        while (i < line.size() && !IsBlank(line[i])) {
            if (line[i] != '"') {
                word += line[i++];
                continue;
            }
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                return false;
            word.append(line, i + 1, close - i - 1);
            i = close + 1;
        }
        words->push_back(word);
    }
    return true;
}

// The reason a path may not name a file inside the demo folder, or null.
const char* PathFault(const std::string& path)
{
    if (path.empty() || path[0] == '\\' || path[0] == '/')
        return "an output path must be relative to the demo folder";
    if (path.find(':') != std::string::npos)
        return "an output path may not hold a drive";
    std::string component;
    // Runs one step past the end so that the last component is checked too; "A\B\" fails there on
    // its empty final component.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\' && path[i] != '/') {
            component += path[i];
            continue;
        }
        if (component.empty() || component == "." || component == "..")
            return "an output path may not hold empty, \".\" or \"..\" components";
        component.clear();
    }
    return nullptr;
}

// The path as the file systems compare it: upper case, backslashes.
std::string ComparablePath(std::string path)
{
    for (char& c : path)
        c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return path;
}

}  // namespace

bool ParseOutputList(const std::string& text, const char* list_name, std::vector<t_output_entry>* entries)
{
    std::istringstream lines(text);
    std::string line;
    std::set<std::string> seen;  // upper-cased: the file systems match letter case loosely
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        size_t first = line.find_first_not_of(" \t\r");
        // Tested before splitting, so a stray quote in a comment line is no error. It also ensures
        // that words[0] exists below.
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<std::string> words;
        if (!SplitWords(line, &words)) {
            DebugPrintf("%s:%d: unclosed quote\n", list_name, number);
            return false;
        }
        if (words.size() < 2) {
            DebugPrintf("%s:%d: \"%s\" names no recipe\n", list_name, number, words[0].c_str());
            return false;
        }
        t_output_entry entry;
        entry.path = words[0];
        entry.recipe = words[1];
        entry.line = number;
        if (const char* fault = PathFault(entry.path)) {
            DebugPrintf("%s:%d: \"%s\": %s\n", list_name, number, entry.path.c_str(), fault);
            return false;
        }
        // insert reports false when an equal path is already in the set, so "A/b.tab" and
        // "A\B.TAB" clash.
        if (!seen.insert(ComparablePath(entry.path)).second) {
            DebugPrintf("%s:%d: \"%s\" is listed twice\n", list_name, number, entry.path.c_str());
            return false;
        }
        for (size_t i = 2; i < words.size(); ++i) {
            // Only the first '=' separates: a=b=c gives the name a and the value b=c. An empty
            // value is accepted, an empty name is not.
            size_t equals = words[i].find('=');
            if (equals == std::string::npos || equals == 0) {
                DebugPrintf("%s:%d: \"%s\" is no name=value parameter\n", list_name, number, words[i].c_str());
                return false;
            }
            entry.params.emplace_back(words[i].substr(0, equals), words[i].substr(equals + 1));
        }
        // Entries are appended without clearing the vector, and those added before a faulty line
        // stay in it when the parse returns false.
        entries->push_back(std::move(entry));
    }
    return true;
}

bool ReadOutputList(const char* host_path, std::vector<t_output_entry>* entries)
{
    std::ifstream file(host_path, std::ios::binary);
    if (!file) {
        DebugPrintf("cannot read the list of outputs \"%s\"\n", host_path);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseOutputList(text.str(), host_path, entries);
}
