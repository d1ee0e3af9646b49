// The paragraphs of the HTML log as tests read them back: colour and text
// without the time stamp; and a check that some texts come in an order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

// One paragraph of the HTML log: its colour and its message without the time stamp.
struct t_log_line {
    uint32_t colour;
    std::string text;
};

// The paragraphs of the log file at the host path, in order.
inline std::vector<t_log_line> ReadHtmlLogLines(const char* path)
{
    std::vector<t_log_line> lines;
    std::ifstream in(path ? path : "");
    std::string line;
    while (std::getline(in, line)) {
        const size_t colour = line.find("color=\"#");
        const size_t start = line.find("\">", colour);
        const size_t end = line.rfind("</font>");
        if (colour == std::string::npos || start == std::string::npos || end == std::string::npos)
            continue;
        std::string text = line.substr(start + 2, end - start - 2);
        const size_t stamp = text.find(" sec : ");
        if (stamp != std::string::npos)
            text = text.substr(stamp + 7);
        lines.push_back({uint32_t(std::stoul(line.substr(colour + 8, start - colour - 8), nullptr, 16)), text});
    }
    return lines;
}

// True when the texts hold texts starting with the prefixes in this order (others may come between).
inline testing::AssertionResult InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& prefixes)
{
    size_t next = 0;
    for (const std::string& text : texts) {
        if (next < prefixes.size() && text.rfind(prefixes[next], 0) == 0)
            ++next;
    }
    if (next == prefixes.size())
        return testing::AssertionSuccess();
    std::string all;
    for (const std::string& text : texts)
        all += "  " + text + "\n";
    return testing::AssertionFailure() << "missing in order: \"" << prefixes[next] << "\" in\n" << all;
}

} // namespace test_support
