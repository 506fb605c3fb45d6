#include "tools/gdisim/GdisimCommand.h"

#include "platform/files/InputFile.h"
#include "platform/files/OutputFile.h"
#include "platform/files/PrintableName.h"
#include "platform/gdi/DriverHost.h"
#include "platform/gdi/EngineControl.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/text/TextConversion.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

namespace kv::gdi {
namespace {

using kv::platform::printableName;
using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

// The largest script read, and the largest source image a line builds.
constexpr size_t kMaxScriptBytes = 16u << 20;
constexpr int64_t kMaxImagePixels = int64_t(1) << 24;

// The words of a line; a word in double quotes may hold spaces.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            result.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
            result.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return result;
}

std::optional<long> number(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 0);
    if (*end || errno == ERANGE) return std::nullopt;
    return value;
}

// A device coordinate: a number that a LONG holds.
std::optional<LONG> coordinate(const std::string& text)
{
    const std::optional<long> value = number(text);
    if (!value || *value < std::numeric_limits<LONG>::min() || *value > std::numeric_limits<LONG>::max())
        return std::nullopt;
    return LONG(*value);
}

// Bytes written as pairs of hex digits.
std::optional<std::vector<uint8_t>> hexBytes(const std::string& text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t byte = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
        bytes.push_back(byte);
    }
    return bytes;
}

// Options of the form name=value, and bare flags.
struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;

    explicit Arguments(const std::vector<std::string>& words)
    {
        for (size_t i = 1; i < words.size(); ++i) {
            auto equals = words[i].find('=');
            if (equals != std::string::npos && words[i].find(',') == std::string::npos)
                options.emplace_back(words[i].substr(0, equals), words[i].substr(equals + 1));
            else
                positional.push_back(words[i]);
        }
    }
    std::optional<std::string> option(const std::string& name) const
    {
        for (const auto& [key, value] : options)
            if (key == name) return value;
        return std::nullopt;
    }
    long optionNumber(const std::string& name, long fallback) const
    {
        auto text = option(name);
        auto value = text ? number(*text) : std::nullopt;
        return value ? *value : fallback;
    }
    bool flag(const std::string& name) const
    {
        for (const auto& p : positional)
            if (p == name) return true;
        return false;
    }
};

std::vector<uint8_t> devmodeOf(const Arguments& a)
{
    DEVMODEW dm {};
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x401;
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_COPIES;
    dm.dmPelsWidth = DWORD(a.optionNumber("width", 0));
    dm.dmPelsHeight = DWORD(a.optionNumber("height", 0));
    dm.dmBitsPerPel = DWORD(a.optionNumber("bpp", 24));
    dm.dmCopies = SHORT(a.optionNumber("copies", 1));
    dm.dmPrintQuality = dm.dmYResolution = SHORT(a.optionNumber("dpi", 300));
    std::vector<uint8_t> bytes(sizeof dm);
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return bytes;
}

std::vector<uint32_t> gradient(LONG width, LONG height)
{
    std::vector<uint32_t> pixels;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            pixels.push_back(uint32_t(x * 255 / std::max<LONG>(width - 1, 1)) << 16 |
                uint32_t(y * 255 / std::max<LONG>(height - 1, 1)) << 8 | 0x80);
    return pixels;
}

bool rectOf(const std::vector<std::string>& p, size_t first, RECTL& r)
{
    if (p.size() < first + 4) return false;
    auto l = coordinate(p[first]), t = coordinate(p[first + 1]), rr = coordinate(p[first + 2]),
         b = coordinate(p[first + 3]);
    if (!l || !t || !rr || !b) return false;
    r = {*l, *t, *rr, *b};
    return true;
}

std::vector<POINTL> pointsOf(const std::vector<std::string>& p)
{
    std::vector<POINTL> points;
    for (const auto& word : p) {
        auto comma = word.find(',');
        if (comma == std::string::npos) continue;
        auto x = coordinate(word.substr(0, comma)), y = coordinate(word.substr(comma + 1));
        if (x && y) points.push_back({*x, *y});
    }
    return points;
}

class Session {
public:
    Session(DriverLibrary& driver, std::ostream& out, bool trace, bool devinfo)
        : m_driver(driver), m_out(out), m_trace(trace), m_devinfo(devinfo)
    { }
    ~Session()
    {
        m_device.reset();
        flushTrace();
    }

    // Runs one script line; false with the reason in `error`.
    bool run(const std::vector<std::string>& w, std::string& error);
    std::vector<DWORD> jobs() const { return m_jobs; }
    const std::u16string& printer() const { return m_printer; }

private:
    bool needDevice(std::string& error)
    {
        if (m_device) return true;
        error = "no device: enable first";
        return false;
    }
    bool check(bool ok, std::string& error)
    {
        flushTrace();
        if (!ok && m_device) error = m_device->error();
        return ok;
    }
    void flushTrace()
    {
        if (m_trace)
            for (const auto& line : m_lines)
                m_out << "trace: " << line << "\n";
        m_lines.clear();
    }
    void dumpDeviceInfo();

    DriverLibrary& m_driver;
    std::ostream& m_out;
    bool m_trace;
    bool m_devinfo;
    std::u16string m_printer = u"GDI Simulator";
    std::vector<std::string> m_lines;  // the trace of the device, which outlives it
    std::unique_ptr<DeviceContext> m_device;
    std::vector<RECTL> m_clip;
    std::vector<DWORD> m_jobs;
};

void Session::dumpDeviceInfo()
{
    const GDIINFO& g = m_device->gdiInfo();
    const DEVINFO& d = m_device->devInfo();
    m_out << "GDIINFO ulVersion=0x" << std::hex << g.ulVersion << std::dec << " ulTechnology=" << g.ulTechnology
          << " ulHorzSize=" << g.ulHorzSize << " ulVertSize=" << g.ulVertSize << " ulHorzRes=" << g.ulHorzRes
          << " ulVertRes=" << g.ulVertRes << " cBitsPixel=" << g.cBitsPixel << " cPlanes=" << g.cPlanes
          << " ulNumColors=" << g.ulNumColors << " ulLogPixelsX=" << g.ulLogPixelsX
          << " ulLogPixelsY=" << g.ulLogPixelsY << " flTextCaps=0x" << std::hex << g.flTextCaps << std::dec
          << " ulAspectXY=" << g.ulAspectXY << " ptlPhysOffset=" << g.ptlPhysOffset.x << "," << g.ptlPhysOffset.y
          << " szlPhysSize=" << g.szlPhysSize.cx << "," << g.szlPhysSize.cy << " ulNumPalReg=" << g.ulNumPalReg
          << " ulHTPatternSize=" << g.ulHTPatternSize << " ulHTOutputFormat=" << g.ulHTOutputFormat << "\n";
    m_out << "DEVINFO flGraphicsCaps=0x" << std::hex << d.flGraphicsCaps << std::dec
          << " lfDefaultFont.lfHeight=" << d.lfDefaultFont.lfHeight
          << " lfDefaultFont.lfFaceName=" << utf16ToUtf8(d.lfDefaultFont.lfFaceName) << " cFonts=" << d.cFonts
          << " iDitherFormat=" << d.iDitherFormat << " cxDither=" << d.cxDither << " cyDither=" << d.cyDither
          << " hpalDefault=" << (d.hpalDefault ? "set" : "none") << "\n";
}

bool Session::run(const std::vector<std::string>& w, std::string& error)
{
    const std::string& command = w[0];
    Arguments a(w);
    const auto& p = a.positional;
    if (command == "printer") {
        if (p.empty()) return (error = "printer needs a name", false);
        m_printer = utf8ToUtf16(p[0]);
        auto state = kv::platform::SpoolerControl::state();
        for (const auto& printer : state.printers)
            if (kv::platform::equalsIgnoreCase(printer.name, m_printer)) return true;
        kv::platform::spooler::PrinterRecord record;
        record.name = m_printer;
        record.portName = u"FILE:";
        record.driverName = u"GDI Simulator Driver";
        kv::platform::SpoolerControl::putPrinter(record);
        return true;
    }
    if (command == "setdata") {
        if (p.size() < 2 || !number(p[1])) return (error = "setdata needs a name and a number", false);
        HANDLE handle = nullptr;
        std::u16string name = m_printer;
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(name.data(), &handle, &defaults)) return (error = "no such printer", false);
        DWORD value = DWORD(*number(p[1]));
        std::u16string valueName = utf8ToUtf16(p[0]);
        DWORD status = SetPrinterDataW(handle, valueName.c_str(), 4, reinterpret_cast<const BYTE*>(&value), 4);
        ClosePrinter(handle);
        return status == 0 ? true : (error = "SetPrinterData failed", false);
    }
    if (command == "enable") {
        if (m_device) return (error = "already enabled", false);
        m_device = std::make_unique<DeviceContext>(m_driver, m_printer, &m_lines);
        bool ok = check(m_device->enable(devmodeOf(a)), error);
        if (!ok) {
            m_device.reset();
            return false;
        }
        if (m_devinfo) dumpDeviceInfo();
        return true;
    }
    if (!needDevice(error)) return false;
    if (command == "reset") return check(m_device->reset(devmodeOf(a)), error);
    if (command == "startdoc") {
        bool ok = check(m_device->startDoc(utf8ToUtf16(p.empty() ? "gdisim" : p[0])), error);
        if (ok) m_jobs.push_back(m_device->jobId());
        return ok;
    }
    if (command == "startpage") return check(m_device->startPage(), error);
    if (command == "sendpage") return check(m_device->sendPage(), error);
    if (command == "enddoc") return check(m_device->endDoc(a.flag("abort")), error);
    if (command == "disable") {
        m_device->disable();
        flushTrace();
        m_device.reset();
        return true;
    }
    if (command == "clip") {
        m_clip.clear();
        if (!p.empty() && p[0] == "none") return true;
        for (size_t i = 0; i + 3 < p.size(); i += 4) {
            RECTL r;
            if (!rectOf(p, i, r)) return (error = "clip needs rectangles of four numbers", false);
            m_clip.push_back(r);
        }
        return m_clip.empty() ? (error = "clip needs 'none' or rectangles", false) : true;
    }
    if (command == "escape") {
        if (p.empty() || !number(p[0])) return (error = "escape needs a number", false);
        std::optional<std::vector<uint8_t>> in = std::vector<uint8_t>();
        if (p.size() > 1) in = hexBytes(p[1]);
        if (!in) return (error = "escape data must be pairs of hex digits", false);
        std::vector<uint8_t> out(256);
        ULONG result = m_device->escape(ULONG(*number(p[0])), *in, &out);
        flushTrace();
        m_out << "escape " << p[0] << " -> " << result << "\n";
        return true;
    }
    DrawCall call;
    call.clip = m_clip;
    call.colour = ULONG(a.optionNumber("colour", 0));
    if (auto hatch = a.option("hatch"); hatch && number(*hatch)) call.hatch = ULONG(*number(*hatch));
    if (command == "fill" || command == "stroke") {
        call.kind = command == "fill" ? DrawCall::Kind::eFill : DrawCall::Kind::eStroke;
        call.figures.push_back(pointsOf(p));
        call.closed = command == "fill";
        if (call.figures[0].size() < 2) return (error = command + " needs points X,Y", false);
        if (a.flag("winding")) call.fillOptions = FP_WINDINGMODE;
        call.width = float(a.optionNumber("width", 0));
    } else if (command == "rect" || command == "image" || command == "stretch") {
        if (!rectOf(p, 0, call.rect)) return (error = command + " needs L T R B", false);
        if (command == "rect") {
            call.kind = DrawCall::Kind::eBitBlt;
            call.rop4 = ULONG(a.optionNumber("rop", 0xF0F0));
        } else if (command == "image") {
            call.kind = DrawCall::Kind::eBitBlt;
            call.rop4 = ULONG(a.optionNumber("rop", 0xCCCC));
            const int64_t width = int64_t(call.rect.right) - call.rect.left;
            const int64_t height = int64_t(call.rect.bottom) - call.rect.top;
            if (width <= 0 || height <= 0) return (error = "image needs a non-empty rectangle", false);
            if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
                return (error = "image is larger than " + std::to_string(kMaxImagePixels) + " pixels", false);
            call.sourceSize = {LONG(width), LONG(height)};
            call.sourcePixels = gradient(call.sourceSize.cx, call.sourceSize.cy);
        } else {
            call.kind = DrawCall::Kind::eStretchBlt;
            call.sourceSize = {8, 8};
            call.sourcePixels = gradient(8, 8);
            call.sourceRect = {0, 0, 8, 8};
            call.stretchMode = a.flag("halftone") ? HALFTONE : COLORONCOLOR;
        }
    } else if (command == "paint") {
        call.kind = DrawCall::Kind::ePaint;
    } else if (command == "text") {
        if (p.size() < 3 || !coordinate(p[0]) || !coordinate(p[1])) return (error = "text needs X Y \"Text\"", false);
        call.kind = DrawCall::Kind::eText;
        call.origin = {*coordinate(p[0]), *coordinate(p[1])};
        call.text = utf8ToUtf16(p[2]);
        call.font = a.option("font").value_or("DejaVuSans.ttf");
        call.fontSize = a.optionNumber("size", 16);
        call.givePositions = !a.flag("enumerate");
        if (auto opaque = a.option("opaque"); opaque && number(*opaque)) call.opaqueColour = ULONG(*number(*opaque));
    } else {
        return (error = "unknown call " + command, false);
    }
    return check(m_device->draw(call), error);
}

void dumpPrinterData(const std::u16string& printer, std::ostream& out)
{
    HANDLE handle = nullptr;
    std::u16string name = printer;
    if (!OpenPrinterW(name.data(), &handle, nullptr)) return;
    for (DWORD i = 0;; ++i) {
        WCHAR valueName[512];
        BYTE data[4096];
        DWORD nameBytes = 0, type = 0, dataBytes = 0;
        if (EnumPrinterDataW(handle, i, valueName, sizeof valueName, &nameBytes, &type, data, sizeof data, &dataBytes))
            break;
        out << "printer data " << utf16ToUtf8(std::u16string(valueName, nameBytes / 2 ? nameBytes / 2 - 1 : 0))
            << " type=" << type << " bytes=";
        for (DWORD k = 0; k < dataBytes; ++k)
            out << std::hex << std::setw(2) << std::setfill('0') << int(data[k]) << std::dec;
        out << "\n";
    }
    ClosePrinter(handle);
}

}  // namespace

int runGdisim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string driverName, output, bands, scriptFile;
    bool trace = false, devinfo = false, printerData = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) return false;
            target = args[++i];
            return true;
        };
        if (arg == "--driver"       ? !value(driverName)
                : arg == "--output" ? !value(output)
                : arg == "--bands"  ? !value(bands)
                                    : false) {
            err << "gdisim: " << arg << " needs a value\n";
            return 2;
        }
        if (arg == "--trace")
            trace = true;
        else if (arg == "--devinfo")
            devinfo = true;
        else if (arg == "--printer-data")
            printerData = true;
        else if (arg.rfind("--", 0) != 0)
            scriptFile = arg;
    }
    if (driverName.empty() || scriptFile.empty()) {
        err << "usage: gdisim --driver NAME [--output FILE] [--bands DIR] [--devinfo] [--printer-data] [--trace] "
               "SCRIPT\n";
        return 2;
    }
    const kv::platform::InputBytes script = kv::platform::readInputFile(scriptFile, kMaxScriptBytes);
    if (!script) {
        err << "gdisim: cannot read " << printableName(scriptFile) << ": " << script.problem() << "\n";
        return 2;
    }
    if (!bands.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(bands, ec);
        EngineControl::setBandCaptureDirectory(bands);
    }
    std::string error;
    auto driver = DriverLibrary::load(driverName, error);
    if (!driver) {
        err << "gdisim: " << error << "\n";
        return 2;
    }
    int status = 0;
    std::vector<DWORD> jobs;
    std::u16string printer;
    {
        Session session(*driver, out, trace, devinfo);
        std::string_view rest = script.bytes;
        for (int number = 1; !rest.empty(); ++number) {
            const size_t end = rest.find('\n');
            const std::string line(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            auto w = words(line);
            if (w.empty() || w[0][0] == '#') continue;
            bool ok = false;
            try {
                ok = session.run(w, error);
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (!ok) {
                err << printableName(scriptFile) << ":" << number << ": " << error << "\n";
                status = 1;
                break;
            }
        }
        jobs = session.jobs();
        printer = session.printer();
    }
    if (printerData) dumpPrinterData(printer, out);
    if (!output.empty()) {
        std::string problem;
        const std::unique_ptr<kv::platform::OutputFile> file = kv::platform::OutputFile::open(output, problem);
        bool written = file != nullptr;
        for (const auto& job : kv::platform::SpoolerControl::jobs(printer))
            for (DWORD id : jobs)
                if (written && job.id == id) written = file->write(job.bytes.data(), job.bytes.size());
        if (written && !file->commit()) written = false;
        if (!written) {
            err << "gdisim: cannot write " << printableName(output) << ": " << (file ? file->problem() : problem)
                << "\n";
            status = status ? status : 1;
        }
    }
    EngineControl::setBandCaptureDirectory({});
    return status;
}

}  // namespace kv::gdi
