// A screenshot as corvane saves it (F6: an uncompressed bottom-up 24- or
// 32-bit BMP) and the figures the corvane checks read of it: the number of
// its colours, the share of the frame its commonest colour covers, its mean
// level, and the mean colour of a box of pixels. Shared by the play test and
// the corvane_frame_stats tool the check scripts run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvane_test {

class CScreenshot {
public:
    // Reads the file; Valid() is false for anything but an uncompressed 24- or 32-bit BMP.
    explicit CScreenshot(const std::filesystem::path& path);

    bool Valid() const { return m_width > 0 && m_height > 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // 0xRRGGBB of the pixel (x, y from the top left).
    uint32_t Pixel(int x, int y) const;

    // The figures of the whole frame.
    struct t_stats {
        int colours = 0;          // distinct colours
        double top_share = 0.0;   // share of the frame (0-1) covered by the commonest colour
        double mean_level = 0.0;  // mean of every channel of every pixel (0-255)
    };
    t_stats Stats() const;
    // The mean red, green and blue of the box (x0, y0 inclusive, x1, y1 exclusive, clipped to
    // the frame); all 0 for an empty box.
    void MeanColour(int x0, int y0, int x1, int y1, double out[3]) const;

private:
    uint32_t U32(size_t at) const;

    std::string m_file;
    int m_width = 0, m_height = 0, m_bytes = 0;
    size_t m_data = 0;
};

}  // namespace corvane_test
