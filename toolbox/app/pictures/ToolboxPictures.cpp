// kvtbpictures: draws the toolbox's pictures at build time as bitmap, icon
// and cursor files for the resource compiler.
//   kvtbpictures toolbox DIR    the toolbox resources' pictures
//   kvtbpictures services DIR   the printer, cartridge and service step
//                               pictures of the services library
// Every picture's top-left pixel is its background, the colour the toolbox
// makes transparent; the gauge strip alone is copied as it is.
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

constexpr Colour kKey {255, 0, 255};    // the transparent background
constexpr Colour kLogoKey {128, 0, 0};  // the logos' key colour, 0x000080
constexpr Colour kOutline {64, 64, 64};
constexpr Colour kBody {200, 200, 200};
constexpr Colour kPaper {255, 255, 255};
constexpr Colour kBlue {0, 64, 160};
constexpr Colour kGreen {0, 160, 64};
constexpr Colour kRed {208, 0, 0};
constexpr Colour kYellowInk {255, 220, 0};
constexpr Colour kLightGray {192, 192, 192};  // the notices' key colour, 0xC0C0C0
constexpr Colour kBlackInk {0, 0, 0};
constexpr Colour kCyanInk {0, 170, 220};
constexpr Colour kMagentaInk {210, 0, 140};

class Picture {
public:
    Picture(int width, int height, Colour background)
        : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width * height), background)
    { }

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

    // An uncompressed AVI file of the frames, all of this picture's size:
    // one video stream of 24-bit frames, eight a second, with its index.
    bool SaveAnimation(const std::string& file, const std::vector<Picture>& frames) const
    {
        size_t stride = (static_cast<size_t>(m_width) * 3 + 3) / 4 * 4;
        auto frameSize = static_cast<uint32_t>(stride * m_height);
        auto count = static_cast<uint32_t>(frames.size());
        std::vector<uint8_t> header;  // the "hdrl" list's content
        put(header, "hdrl");
        put(header, "avih");
        put32(header, 56);
        for (uint32_t v : {125000u, frameSize * 8, 0u, 0x10u, count, 0u, 1u, frameSize, static_cast<uint32_t>(m_width),
                 static_cast<uint32_t>(m_height), 0u, 0u, 0u, 0u})
            put32(header, v);
        put(header, "LIST");
        put32(header, 4 + 8 + 56 + 8 + 40);
        put(header, "strl");
        put(header, "strh");
        put32(header, 56);
        put(header, "vids");
        put(header, "DIB ");
        for (uint32_t v : {0u, 0u, 0u, 1u, 8u, 0u, count, frameSize, 0xFFFFFFFFu, 0u})
            put32(header, v);
        put16(header, 0);
        put16(header, 0);
        put16(header, static_cast<uint16_t>(m_width));
        put16(header, static_cast<uint16_t>(m_height));
        put(header, "strf");
        put32(header, 40);
        infoHeader(header, m_height, 24, frameSize);
        std::vector<uint8_t> movie;  // the "movi" list's content
        put(movie, "movi");
        for (const Picture& frame : frames) {
            put(movie, "00db");
            put32(movie, frameSize);
            for (int y = m_height - 1; y >= 0; --y) {
                for (int x = 0; x < m_width; ++x) {
                    const Colour& c = frame.m_pixels[static_cast<size_t>(y * m_width + x)];
                    movie.insert(movie.end(), {c.b, c.g, c.r});
                }
                movie.resize(movie.size() + stride - static_cast<size_t>(m_width) * 3);
            }
        }
        std::vector<uint8_t> out;
        put(out, "RIFF");
        put32(out, static_cast<uint32_t>(4 + 8 + header.size() + 8 + movie.size() + 8 + 16 * count));
        put(out, "AVI ");
        put(out, "LIST");
        put32(out, static_cast<uint32_t>(header.size()));
        out.insert(out.end(), header.begin(), header.end());
        put(out, "LIST");
        put32(out, static_cast<uint32_t>(movie.size()));
        out.insert(out.end(), movie.begin(), movie.end());
        put(out, "idx1");
        put32(out, 16 * count);
        for (uint32_t i = 0; i < count; ++i) {
            put(out, "00db");
            put32(out, 0x10);  // a key frame
            put32(out, 4 + i * (8 + frameSize));
            put32(out, frameSize);
        }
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

Picture logo(Colour mark, Colour key = kLogoKey)
{
    Picture p(64, 32, key);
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

// The gauge strip: cells 0 (empty) to 8 (full), 47 by 144 pixels each, one
// every 48 pixels; a tube filled from the bottom, with a tick per eighth.
Picture gaugeStrip()
{
    constexpr int kCells = 9, kStep = 48, kWidth = 47, kHeight = 144;
    Picture p(kStep * kCells, kHeight, kKey);
    for (int cell = 0; cell < kCells; ++cell) {
        int x = cell * kStep;
        p.Fill(x, 0, x + kWidth, kHeight, kLightGray);
        p.Fill(x + 10, 8, x + 32, 136, kPaper);
        int top = 135 - 127 * cell / 8;
        p.Fill(x + 11, top, x + 31, 135, kBlue);
        p.Frame(x + 10, 8, x + 32, 136, kOutline);
        for (int tick = 0; tick <= 8; ++tick)
            p.Fill(x + 33, 135 - 127 * tick / 8, x + 40, 136 - 127 * tick / 8, kOutline);
    }
    return p;
}

// The usage report's small pictures on the light gray that is left out.
Picture noticePicture(int id)
{
    Picture p(32, 32, kLightGray);
    switch (id) {
    case 1638:  // a printed page
    case 1641:
        p.Fill(8, 3, 24, 29, kPaper);
        p.Frame(8, 3, 24, 29, kOutline);
        for (int line = 8; line < 26; line += 4)
            p.Fill(11, line, id == 1638 ? 21 : 17, line + 1, kOutline);
        break;
    case 1639:  // the report going out
    case 1649:
        p.Disc(16, 16, 12, kBlue);
        p.Fill(4, 15, 28, 17, kPaper);
        p.Fill(15, 4, 17, 28, kPaper);
        break;
    case 1640:  // kept private
        p.Fill(8, 14, 24, 28, kOutline);
        p.Frame(11, 5, 21, 15, kOutline);
        p.Frame(12, 6, 20, 15, kOutline);
        p.Fill(15, 19, 17, 24, kYellowInk);
        break;
    case 1647:  // cannot be read
        p.Disc(16, 16, 13, kRed);
        p.Fill(14, 7, 18, 19, kPaper);
        p.Fill(14, 22, 18, 26, kPaper);
        break;
    case 1648:  // a sample chart
        p.Fill(6, 4, 26, 28, kPaper);
        p.Frame(6, 4, 26, 28, kOutline);
        p.Fill(9, 18, 13, 26, kBlue);
        p.Fill(14, 12, 18, 26, kGreen);
        p.Fill(19, 8, 23, 26, kRed);
        break;
    default:  // 1706: the maker's mark
        p.Disc(16, 16, 12, kGreen);
        p.Fill(10, 10, 14, 22, kPaper);
        p.Fill(14, 14, 22, 18, kPaper);
        break;
    }
    return p;
}

// The download's animation: a ring of eight dots, one lit in turn.
bool saveWorkingAnimation(const std::string& file)
{
    constexpr int kSide = 32, kDots = 8;
    constexpr int kRing[kDots][2] = {{16, 5}, {24, 8}, {27, 16}, {24, 24}, {16, 27}, {8, 24}, {5, 16}, {8, 8}};
    std::vector<Picture> frames;
    for (int lit = 0; lit < kDots; ++lit) {
        Picture frame(kSide, kSide, kLightGray);
        for (int dot = 0; dot < kDots; ++dot)
            frame.Disc(kRing[dot][0], kRing[dot][1], 3, dot == lit ? kBlue : kBody);
        frames.push_back(frame);
    }
    return frames.front().SaveAnimation(file, frames);
}

bool toolboxPictures(const std::string& dir)
{
    bool ok = true;
    const struct {
        int base;
        Colour ink;
    } cartridges[] = {{80, kBlackInk}, {90, kCyanInk}, {100, kMagentaInk}, {110, kYellowInk}};
    for (const auto& c : cartridges)
        for (int level = 0; level <= 8; ++level)
            ok &= cartridge(c.ink, level).SaveBitmap(dir + "/cartridge" + std::to_string(c.base + level) + ".bmp");
    ok &= logo(kBlue).SaveBitmap(dir + "/logo2757.bmp");
    ok &= logo(kGreen, kLightGray).SaveBitmap(dir + "/logo2751.bmp");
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
    ok &= gaugeStrip().SaveBitmap(dir + "/gauge1686.bmp");
    for (int id : {1638, 1639, 1640, 1641, 1706, 1647, 1648, 1649})
        ok &= noticePicture(id).SaveBitmap(dir + "/notice" + std::to_string(id) + ".bmp");
    ok &= saveWorkingAnimation(dir + "/working.avi");
    return ok;
}

// A cartridge of the ink's colour with the band of its picture kind, on the
// red of 128 that the cartridge information leaves out.
Picture cartridgeOfKind(Colour ink, Colour band)
{
    Picture p(24, 40, kLogoKey);
    p.Fill(3, 6, 21, 39, ink);
    p.Fill(3, 14, 21, 24, band);
    p.Frame(3, 6, 21, 39, kOutline);
    p.Fill(8, 1, 16, 6, kOutline);
    return p;
}

// The pictures of the service procedures' steps, on the red of 128 that the
// dialogs make their face: a printer with a sign of the step.
Picture servicePicture(int id)
{
    Picture p(48, 40, kLogoKey);
    drawPrinter(p, 4, 6, 40, 30);
    switch (id) {
    case 18:
    case 2767:  // failed: a red cross
        p.Disc(36, 10, 8, kRed);
        p.Fill(32, 9, 41, 12, kPaper);
        break;
    case 67:
    case 68:
    case 73:  // alignment: crossing lines
        p.Fill(8, 2, 40, 4, kBlue);
        p.Fill(22, 0, 24, 8, kBlue);
        break;
    case 69:
    case 70:  // cleaning: a drop
        p.Disc(38, 8, 6, kCyanInk);
        break;
    case 71:
    case 72:  // self test: a printed page
        p.Fill(14, 0, 34, 10, kPaper);
        p.Frame(14, 0, 34, 10, kOutline);
        break;
    default:  // 74, 75: colour
        p.Fill(8, 0, 16, 6, kCyanInk);
        p.Fill(20, 0, 28, 6, kMagentaInk);
        p.Fill(32, 0, 40, 6, kYellowInk);
        break;
    }
    return p;
}

bool servicesPictures(const std::string& dir)
{
    // The services library's dialogs show it too, and they make the red of
    // 128 their face: on magenta it stood in a magenta box there.
    Picture printer(64, 48, kLogoKey);
    drawPrinter(printer, 2, 2, 60, 44);
    bool ok = printer.SaveBitmap(dir + "/printer2752.bmp");
    for (int id : {18, 2767})
        ok &= servicePicture(id).SaveBitmap(dir + "/result" + std::to_string(id) + ".bmp");
    for (int id = 67; id <= 75; ++id)
        ok &= servicePicture(id).SaveBitmap(dir + "/step" + std::to_string(id) + ".bmp");
    ok &= logo(kGreen).SaveBitmap(dir + "/banner2751.bmp");
    const Colour rows[] = {kBlue, kCyanInk, kMagentaInk};
    const int rowIds[] = {1664, 1667, 1668};
    for (int row = 0; row < 3; ++row) {
        Picture mark(24, 20, kLogoKey);
        mark.Disc(12, 10, 8, rows[row]);
        ok &= mark.SaveBitmap(dir + "/row" + std::to_string(rowIds[row]) + ".bmp");
    }
    const Colour inks[4] = {kBlackInk, kCyanInk, kMagentaInk, kYellowInk};
    const struct {
        int base;
        Colour band;
    } kinds[] = {{156, kGreen}, {176, kBlue}, {180, kPaper}, {185, kBody}};
    for (const auto& kind : kinds)
        for (int cartridge = 0; cartridge < 4; ++cartridge)
            ok &= cartridgeOfKind(inks[cartridge], kind.band)
                      .SaveBitmap(dir + "/cartridge" + std::to_string(kind.base + cartridge) + ".bmp");
    return ok;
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
