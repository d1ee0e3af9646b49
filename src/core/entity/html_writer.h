// CHtmlWriter: plain HTML text without a document head, as the entity help
// pages are written: headings, rules, links and lists, texts as they are
// (nothing escaped).
#pragma once

#include "foundation/filesystem/host_file.h"

#include <string>
#include <vector>

class CHtmlWriter {
public:
    // Creates the file anew (an engine path) as a text file → false when it cannot be created.
    bool Open(const char* path) { return m_file.Open(path, "wt"); }
    bool IsOpen() const { return m_file.IsOpen(); }

    // "\n<hN>", the text, "</hN>\n".
    void Heading(int level, const std::string& text);
    // "\n<hr>\n".
    void Rule();
    // <a href="target">text</a>
    void Link(const std::string& target, const std::string& text);
    // "\n<ul>\n", "<li> " + item + "\n" per item, "</ul>\n".
    void List(const std::vector<std::string>& items);

private:
    void Put(const std::string& text) { m_file.Write(text.data(), 1, text.size()); }

    CHostFile m_file;
};
