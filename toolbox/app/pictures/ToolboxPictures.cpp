// kvtbpictures: draws the toolbox's pictures at build time as bitmap, icon
// and cursor files for the resource compiler.
//   kvtbpictures toolbox DIR    the toolbox resources' pictures
//   kvtbpictures services DIR   the printer picture of the services library
// Every picture's top-left pixel is its background, the colour the toolbox
// makes transparent.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b;
};

constexpr Colour kKey {255, 0, 255};        // the transparent background
constexpr Colour kLogoKey {128, 0, 0};      // the logos' key colour, 0x000080
constexpr Colour kOutline {64, 64, 64};
constexpr Colour kBody {200, 200, 200};
constexpr Colour kPaper {255, 255, 255};
constexpr Colour kBlue {0, 64, 160};
constexpr Colour kGreen {0, 160, 64};
constexpr Colour kRed {208, 0, 0};
constexpr Colour kYellowInk {255, 220, 0};

class Picture {
public:
    Picture(int width, int height, Colour background)
        : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width * height), background)
    {
    }

    void Fill(int x0, int y0, int x1, int y1, Colour c)
    {
        for (int y = std::max(y0, 0); y < std::min(y1, m_height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, m_width); ++x)
                m_pixels[static_cast<size_t>(y * m_width + x)] = c;
    }
    void Frame(int x0, int y0, int x1, int y1, Colour c)
    {
        Fill(x0, y0, x1, y0 + 1, c);
        Fill(x0, y1 - 1, x1, y1, c);
        Fill(x0, y0, x0 + 1, y1, c);
        Fill(x1 - 1, y0, x1, y1, c);
    }
    void Disc(int cx, int cy, int radius, Colour c)
    {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) Fill(x, y, x + 1, y + 1, c);
    }

    // A BMP file: 24 bits per pixel, rows bottom-up, each padded to 4 bytes.
    bool SaveBitmap(const std::string& file) const
    {
        size_t stride = (static_cast<size_t>(m_width) * 3 + 3) / 4 * 4;
        std::vector<uint8_t> out;
        put(out, "BM");
        put32(out, static_cast<uint32_t>(54 + stride * m_height));
        put32(out, 0);
        put32(out, 54);
        infoHeader(out, m_height, 24, static_cast<uint32_t>(stride * m_height));
        for (int y = m_height - 1; y >= 0; --y) {
            for (int x = 0; x < m_width; ++x) {
                const Colour& c = m_pixels[static_cast<size_t>(y * m_width + x)];
                out.insert(out.end(), {c.b, c.g, c.r});
            }
            out.resize(out.size() + stride - static_cast<size_t>(m_width) * 3);
        }
        return write(file, out);
    }

    // An icon (kind 1) or cursor (kind 2) file of this one picture: a 32-bit
    // image of twice its height, the picture and then an all-clear mask.
    bool SaveIcon(const std::string& file, uint16_t kind) const
    {
        size_t maskStride = (static_cast<size_t>(m_width) + 31) / 32 * 4;
        size_t image = 40 + static_cast<size_t>(m_width) * m_height * 4 + maskStride * m_height;
        std::vector<uint8_t> out;
        put16(out, 0);
        put16(out, kind);
        put16(out, 1);
        out.push_back(static_cast<uint8_t>(m_width));
        out.push_back(static_cast<uint8_t>(m_height));
        out.push_back(0);
        out.push_back(0);
        put16(out, kind == 1 ? 1 : static_cast<uint16_t>(m_width / 2));  // planes, or the cursor's hot spot
        put16(out, kind == 1 ? 32 : static_cast<uint16_t>(m_height / 2));
        put32(out, static_cast<uint32_t>(image));
        put32(out, 22);
        infoHeader(out, m_height * 2, 32, 0);
        for (int y = m_height - 1; y >= 0; --y)
            for (int x = 0; x < m_width; ++x) {
                const Colour& c = m_pixels[static_cast<size_t>(y * m_width + x)];
                out.insert(out.end(), {c.b, c.g, c.r, 255});
            }
        out.resize(out.size() + maskStride * m_height);
        return write(file, out);
    }

private:
    static void put(std::vector<uint8_t>& out, const char* text)
    {
        for (; *text; ++text)
            out.push_back(static_cast<uint8_t>(*text));
    }
    static void put16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    static void put32(std::vector<uint8_t>& out, uint32_t v)
    {
        put16(out, static_cast<uint16_t>(v));
        put16(out, static_cast<uint16_t>(v >> 16));
    }
    void infoHeader(std::vector<uint8_t>& out, int height, uint16_t bits, uint32_t size) const
    {
        put32(out, 40);
        put32(out, static_cast<uint32_t>(m_width));
        put32(out, static_cast<uint32_t>(height));
        put16(out, 1);
        put16(out, bits);
        put32(out, 0);
        put32(out, size);
        put32(out, 2835);
        put32(out, 2835);
        put32(out, 0);
        put32(out, 0);
    }
    static bool write(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }

    int m_width, m_height;
    std::vector<Colour> m_pixels;
};

// A printer seen from the front: body, paper tray and a sheet coming out.
void drawPrinter(Picture& p, int x, int y, int w, int h)
{
    p.Fill(x + w / 6, y, x + w - w / 6, y + h / 3, kPaper);
    p.Frame(x + w / 6, y, x + w - w / 6, y + h / 3, kOutline);
    p.Fill(x, y + h / 3, x + w, y + h - h / 6, kBody);
    p.Frame(x, y + h / 3, x + w, y + h - h / 6, kOutline);
    p.Fill(x + w / 8, y + h - h / 6, x + w - w / 8, y + h, kBody);
    p.Frame(x + w / 8, y + h - h / 6, x + w - w / 8, y + h, kOutline);
    p.Fill(x + w - w / 4, y + h / 2, x + w - w / 4 + 3, y + h / 2 + 3, kGreen);
}

// A cartridge whose ink fills `eighths` of its height from the bottom.
Picture cartridge(Colour ink, int eighths)
{
    Picture p(24, 40, kKey);
    p.Fill(4, 4, 20, 38, kPaper);
    int inner = 32;
    p.Fill(5, 37 - inner * eighths / 8, 19, 37, ink);
    p.Frame(4, 4, 20, 38, kOutline);
    p.Fill(9, 1, 15, 4, kOutline);
    return p;
}

Picture logo(Colour mark)
{
    Picture p(64, 32, kLogoKey);
    p.Fill(6, 4, 12, 28, mark);
    for (int i = 0; i < 12; ++i) {
        p.Fill(12 + i, 15 - i, 15 + i, 17 - i, mark);
        p.Fill(12 + i, 15 + i, 15 + i, 17 + i, mark);
    }
    p.Fill(34, 8, 58, 12, mark);
    p.Fill(34, 20, 58, 24, mark);
    return p;
}

// The tray's 32 by 32 icons: the printer, with a light that moves while it
// prints and a red sign that blinks while it alerts.
Picture trayIcon(int busyFrame, bool alert)
{
    Picture p(32, 32, kKey);
    drawPrinter(p, 2, 4, 28, 24);
    if (busyFrame >= 0) p.Fill(6 + busyFrame * 6, 14, 10 + busyFrame * 6, 18, kBlue);
    if (alert) {
        p.Disc(24, 8, 7, kRed);
        p.Fill(23, 3, 26, 10, kPaper);
        p.Fill(23, 11, 26, 14, kPaper);
    }
    return p;
}

bool toolboxPictures(const std::string& dir)
{
    bool ok = true;
    const struct {
        int base;
        Colour ink;
    } cartridges[] = {{80, {0, 0, 0}}, {90, {0, 170, 220}}, {100, {210, 0, 140}}, {110, kYellowInk}};
    for (const auto& c : cartridges)
        for (int level = 0; level <= 8; ++level)
            ok &= cartridge(c.ink, level).SaveBitmap(dir + "/cartridge" + std::to_string(c.base + level) + ".bmp");
    ok &= logo(kBlue).SaveBitmap(dir + "/logo2757.bmp");
    ok &= logo(kGreen).SaveBitmap(dir + "/logo2751.bmp");
    for (int frame = 0; frame < 4; ++frame)
        ok &= trayIcon(frame, false).SaveIcon(dir + "/tray" + std::to_string(2161 + frame) + ".ico", 1);
    ok &= trayIcon(-1, false).SaveIcon(dir + "/tray2165.ico", 1);
    ok &= trayIcon(-1, true).SaveIcon(dir + "/tray2166.ico", 1);
    Picture program(32, 32, kKey);
    drawPrinter(program, 2, 6, 28, 24);
    program.Disc(25, 7, 6, kBlue);
    ok &= program.SaveIcon(dir + "/toolbox2646.ico", 1);
    Picture hand(32, 32, kKey);
    hand.Fill(12, 4, 18, 28, kOutline);
    hand.Fill(8, 16, 24, 28, kOutline);
    ok &= hand.SaveIcon(dir + "/link2645.cur", 2);
    return ok;
}

bool servicesPictures(const std::string& dir)
{
    Picture printer(64, 48, kKey);
    drawPrinter(printer, 2, 2, 60, 44);
    return printer.SaveBitmap(dir + "/printer2752.bmp");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string set = argc == 3 ? argv[1] : "";
    if (set != "toolbox" && set != "services") {
        std::fprintf(stderr, "usage: kvtbpictures toolbox|services DIR\n");
        return 2;
    }
    bool ok = set == "toolbox" ? toolboxPictures(argv[2]) : servicesPictures(argv[2]);
    if (!ok) std::fprintf(stderr, "kvtbpictures: cannot write the pictures into %s\n", argv[2]);
    return ok ? 0 : 1;
}
