/*
 * Builds each HTML fragment as one complete string and passes it to Put, so the page's order is
 * simply the order of the calls made after Open.
 */
#include "core/entity/html_writer.h"

void CHtmlWriter::Heading(int level, const std::string& text)
{
    const std::string number = std::to_string(level);
    Put("\n<h" + number + ">" + text + "</h" + number + ">\n");
}

void CHtmlWriter::Rule() { Put("\n<hr>\n"); }

void CHtmlWriter::Link(const std::string& target, const std::string& text)
{
    Put("<a href=\"" + target + "\">" + text + "</a>");
}

void CHtmlWriter::List(const std::vector<std::string>& items)
{
    Put("\n<ul>\n");
    for (const std::string& item : items)
        Put("<li> " + item + "\n");
    Put("</ul>\n");
}
