/*
 * Turns a printer job held in memory into a text listing and, on request, checks that the job is
 * consistent. A cursor walks the bytes once while a mode picks the reader for PJL, PCL or the
 * vector language; a reader either moves the cursor or changes the mode, which keeps the loop
 * going. Escape sequences from both PCL and vector data go through one parser that updates fonts,
 * palettes and raster state, and later text, labels and rows are judged against that state. A
 * problem is thrown with its byte offset and becomes the error result at the entry point.
 */
#include "tools/pcldump/PclDecoder.h"

#include "tools/pcldump/PclRows.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace pcldump {
namespace {

constexpr uint8_t kEsc = 0x1B;
// The hex escape ends at '%', which is no hexadecimal digit, so the array holds ESC, eight more
// characters and a terminator. The length below leaves the terminator out and comes to 9.
constexpr char kUniversalExit[] = "\x1b%-12345X";
constexpr size_t kUniversalExitLength = sizeof kUniversalExit - 1;
// Longest value text of an escape sequence; printers take far fewer digits.
constexpr size_t kMaxValueText = 32;
// The most rows kept of one decoded raster: a page's height at the finest
// resolution.
constexpr size_t kMaxDecodedRows = 32767;
// Font header segments follow the 72 fixed bytes of formats 15 and 16.
constexpr size_t kHeaderSegmentsStart = 72;
// Ends a label until DT names another byte, and again after a DT without an argument.
constexpr uint8_t kDefaultLabelTerminator = 0x03;

// Thrown from any depth of the decoder and caught in decode(); the offset counts from the first
// byte of the job.
struct Fault {
    size_t offset;
    std::string message;
};

// One soft font the job defined: its header format and the codes sent.
struct SoftFont {
    int format = 0;
    std::set<uint32_t> codes;
    bool resident = false;  // a printer font given a number: every code prints
};

// The raster graphics state of the check.
struct Raster {
    int64_t width = -1;   // pixels, -1 undeclared
    int64_t height = -1;  // rows, -1 undeclared
    int mode = 0;
    int bitsPerPixel = 1;
    // Counts the rows received and those skipped with 'Y', since both use up the declared height.
    int64_t rows = 0;
    // Set by 'A' and cleared by the end command or a reset. While it is set and rasters are
    // collected, rows go to the last entry of that list, which 'A' has added.
    bool started = false;
    // The last decoded row, which mode 3 builds on and mode 5 is handed. It is emptied at the
    // start and end of a raster and by a 'Y' skip, so no row builds on one from before such a
    // break.
    std::vector<uint8_t> seed;
};

// Makes bytes fit for a quoted string on one line: quotes and backslashes get a backslash, and
// bytes outside 0x20 to 0x7E become hex, so an ESC appears as \x1B.
std::string printable(const uint8_t* data, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Decodes one job in one call of run(). It keeps the data pointer and references to the options
// and the output, so all three must outlive it.
class Decoder {
public:
    Decoder(const uint8_t* data, size_t size, const DecodeOptions& options, std::string& out)
        : m_data(data), m_size(size), m_options(options), m_out(out)
    { }

    // Throws Fault.
    void run()
    {
        // The exit is only looked at, not consumed: pjl() lists it on the first turn of the loop.
        // A job that opens in any other way starts as PCL.
        if (startsWith(kUniversalExit)) m_mode = Mode::ePjl;
        while (m_at < m_size) {
            switch (m_mode) {
            case Mode::ePjl:
                pjl();
                break;
            case Mode::ePcl:
                pcl();
                break;
            case Mode::eVector:
                vector();
                break;
            }
        }
        // A job that simply stops in vector mode meets none of the other mode tests, which run at
        // a switch, a reset or an exit, so this one has to follow the loop.
        if (m_options.check && m_mode == Mode::eVector)
            fail(m_size, "the job ends in the vector language without a switch back to PCL");
        // Escapes are counted by sequence, so a combined one such as ESC *b2m3W adds one, and a
        // universal exit adds none.
        if (m_options.summary) {
            m_out += "Summary: escapes " + std::to_string(m_escapes) + ", vector instructions " +
                std::to_string(m_instructions) + ", soft fonts " + std::to_string(m_fontsDefined) + ", characters " +
                std::to_string(m_characters) + ", raster rows " + std::to_string(m_rasterRows) + "\n";
        }
    }

private:
    enum class Mode {
        ePjl,
        ePcl,
        eVector
    };

    // It does not return, so the code after a guard may rely on the tested condition. Consistency
    // tests ask m_options.check first; input that cannot be read any further faults without it.
    [[noreturn]] void fail(size_t offset, const std::string& message) { throw Fault {offset, message}; }
    void line(const std::string& text) { m_out += text + "\n"; }
    size_t left() const { return m_size - m_at; }
    bool startsWith(const char* text) const
    {
        // The length is compared before the bytes, so a short tail of the job is not read past its
        // end.
        const size_t n = std::char_traits<char>::length(text);
        return left() >= n &&
            std::char_traits<char>::compare(reinterpret_cast<const char*>(m_data + m_at), text, n) == 0;
    }

    // ---- PJL ----

    void universalExit()
    {
        // This has to come before the mode is changed, as it asks which language the exit
        // interrupted.
        if (m_options.check && m_mode == Mode::eVector)
            fail(m_at, "universal exit in the vector language without a switch back to PCL");
        line("UEL");
        m_at += kUniversalExitLength;
        m_mode = Mode::ePjl;
    }

    void pjl()
    {
        if (startsWith(kUniversalExit)) {
            universalExit();
            return;
        }
        if (!startsWith("@PJL")) {
            // Nothing is consumed: the same byte is read again by pcl() on the next turn of the
            // loop.
            m_mode = Mode::ePcl;
            return;
        }
        const size_t start = m_at;
        while (m_at < m_size && m_data[m_at] != '\n')
            ++m_at;
        if (m_at == m_size) fail(start, "PJL line without its line feed");
        size_t end = m_at;
        ++m_at;
        // A carriage return before the line feed belongs to the line ending and is left out of the
        // listing.
        if (end > start && m_data[end - 1] == '\r') --end;
        const std::string text(reinterpret_cast<const char*>(m_data + start), end - start);
        line("PJL " + printable(m_data + start, end - start));
        // The phrase may stand anywhere in the line, and what follows it is not examined; the
        // bytes after this line are read as PCL.
        if (text.find("ENTER LANGUAGE") != std::string::npos) m_mode = Mode::ePcl;
    }

    // ---- PCL ----

    void pcl()
    {
        const uint8_t c = m_data[m_at];
        if (c == kEsc) {
            escape();
            return;
        }
        if (c < 0x20 || c == 0x7F) {
            // Controls missing from this table are listed by number, so a byte 0x07 gives "CTRL
            // 0x07".
            static const std::map<uint8_t, const char*> kNames = {
                {0x08, "BS"}, {0x09, "HT"}, {0x0A, "LF"}, {0x0C, "FF"}, {0x0D, "CR"}, {0x0E, "SO"}, {0x0F, "SI"}};
            const auto named = kNames.find(c);
            if (named != kNames.end()) {
                line(named->second);
            } else {
                char hex[16];
                std::snprintf(hex, sizeof hex, "CTRL 0x%02X", c);
                line(hex);
            }
            ++m_at;
            return;
        }
        const size_t start = m_at;
        // Bytes from 0x80 up belong to the text too and are listed in hex. The run stops before a
        // control or an escape, which the next call takes.
        while (m_at < m_size && m_data[m_at] >= 0x20 && m_data[m_at] != 0x7F)
            ++m_at;
        // A negative number means a printer font, whose characters the job need not send. With a
        // soft font each byte is one character code, reported at its own offset.
        if (m_options.check && m_pclFont >= 0)
            for (size_t i = start; i < m_at; ++i)
                checkPrinted(m_pclFont, m_data[i], i);
        line("TEXT \"" + printable(m_data + start, m_at - start) + "\"");
    }

    // A character printed in soft font `font` must have been sent.
    void checkPrinted(int64_t font, uint32_t code, size_t offset)
    {
        const auto found = m_fonts.find(font);
        // Deleting a single font leaves the selections as they are, so a font removed while
        // selected is noticed here, at the first character printed in it.
        if (found == m_fonts.end()) fail(offset, "text in soft font " + std::to_string(font) + ", which is gone");
        if (!found->second.resident && found->second.codes.count(code) == 0)
            fail(offset,
                "character " + std::to_string(code) + " printed before it was sent to font " + std::to_string(font));
    }

    void escape()
    {
        const size_t start = m_at;
        if (left() < 2) fail(start, "escape cut off");
        const uint8_t first = m_data[m_at + 1];
        // Bytes '0' to '~' directly after ESC complete the command, with no group or value to
        // follow.
        if (first >= 48 && first <= 126) {
            // A two-character command.
            m_at += 2;
            ++m_escapes;
            line(std::string("ESC ") + static_cast<char>(first));
            if (first == 'E') resetJob(start);
            return;
        }
        if (first < 33 || first > 47) fail(start + 1, "escape followed by a byte that starts no command");
        // The universal exit has the shape of an ordinary sequence, '%' with the value -12345 and
        // the parameter 'X'. It must be recognised before the general parse, or the mode would not
        // go back to PJL.
        if (startsWith(kUniversalExit)) {
            universalExit();
            return;
        }
        m_at += 2;
        char group = 0;
        // The group is optional: ESC (8U has none, ESC (s1B has 's'. It shares its byte range with
        // the parameters that continue a sequence, so only its place right after the first byte
        // tells them apart.
        if (m_at < m_size && m_data[m_at] >= 96 && m_data[m_at] <= 126) group = static_cast<char>(m_data[m_at++]);
        ++m_escapes;
        std::string text = std::string("ESC ") + static_cast<char>(first);
        if (group != 0) text += group;
        std::string details;
        // Each turn reads a value and a parameter. A lower-case parameter continues the sequence
        // and an upper-case one ends it: ESC &l1o2A runs command() with 'O' and 1, then with 'A'
        // and 2, and is listed as "ESC &l 1o 2A".
        while (true) {
            const size_t valueStart = m_at;
            while (m_at < m_size &&
                (m_data[m_at] == '+' || m_data[m_at] == '-' || m_data[m_at] == '.' ||
                    (m_data[m_at] >= '0' && m_data[m_at] <= '9')))
                ++m_at;
            if (m_at - valueStart > kMaxValueText) fail(valueStart, "value too long");
            if (m_at >= m_size) fail(start, "escape sequence cut off");
            const std::string valueText(reinterpret_cast<const char*>(m_data + valueStart), m_at - valueStart);
            const double value = parseValue(valueText, valueStart);
            const uint8_t parameter = m_data[m_at];
            const bool last = parameter >= 64 && parameter <= 94;
            if (!last && !(parameter >= 96 && parameter <= 126))
                fail(m_at, "bad parameter character in an escape sequence");
            // The parameter is consumed before command() runs, so the cursor stands on the first
            // byte of any data block that belongs to it.
            ++m_at;
            const char upper = static_cast<char>(last ? parameter : parameter - 32);
            text += " " + valueText + static_cast<char>(parameter);
            command(start, static_cast<char>(first), group, upper, value, details);
            if (last) break;
        }
        // The line is written once the whole sequence is done, with the block details after the
        // commands. A fault on the way leaves no line for the sequence.
        line(text + details);
    }

    // An empty value counts as 0. Otherwise the digits gather as a whole number and the scale
    // grows with those after the point: "-1.25" gives 125 and a scale of 100, hence -1.25. A sign
    // or a point without digits is a fault.
    double parseValue(const std::string& text, size_t offset)
    {
        if (text.empty()) return 0.0;
        size_t i = 0;
        bool negative = false;
        if (text[0] == '+' || text[0] == '-') {
            negative = text[0] == '-';
            ++i;
        }
        double value = 0.0;
        bool digits = false;
        bool point = false;
        double scale = 1.0;
        for (; i < text.size(); ++i) {
            if (text[i] == '.') {
                if (point) fail(offset + i, "value with two decimal points");
                point = true;
            } else if (text[i] >= '0' && text[i] <= '9') {
                digits = true;
                value = value * 10.0 + (text[i] - '0');
                if (point) scale *= 10.0;
            } else {
                fail(offset + i, "sign inside a value");
            }
        }
        if (!digits) fail(offset, "value without digits");
        value /= scale;
        return negative ? -value : value;
    }

    // A count of bytes that follow: a whole number within the input.
    size_t blockLength(double value, size_t start)
    {
        // These faults do not depend on the check option, since a wrong count would put the cursor
        // in the wrong place. A count equal to the bytes left is accepted, so a block may end the
        // job.
        if (value < 0 || value != std::floor(value)) fail(start, "data block with a bad byte count");
        if (value > static_cast<double>(left())) fail(start, "data block runs past the end of the job");
        return static_cast<size_t>(value);
    }

    // The "W" commands followed by that many bytes: font headers,
    // characters and symbol sets, raster rows, patterns, image, raster and
    // driver configuration, dither matrices, colour tables, illuminants,
    // alphanumeric IDs, AppleTalk names and the page's edge-to-edge block.
    static bool takesBlock(char first, char group)
    {
        // A pair missing from this table would leave its data in the stream, to be read as values,
        // parameters or text.
        static const std::set<std::pair<char, char>> kBlocks = {{'(', 's'}, {')', 's'}, {'(', 'f'}, {'*', 'b'},
            {'*', 'c'}, {'*', 'v'}, {'*', 'm'}, {'*', 'l'}, {'*', 'i'}, {'*', 'o'}, {'*', 'g'}, {'&', 'n'}, {'&', 'b'},
            {'&', 'a'}};
        return kBlocks.count({first, group}) != 0;
    }

    // One value of a sequence: binary blocks are taken here, and the check
    // follows fonts, characters, raster rows and language switches.
    void command(size_t start, char first, char group, char parameter, double value, std::string& details)
    {
        // A value's digits can run past what an integer holds: it saturates.
        constexpr double kLimit = 9.0e18;
        // The limit lies below 2^63, about 9.22e18, because converting a double outside the
        // integer's range is undefined. A fraction is cut towards zero, so 2.7 becomes 2.
        const auto whole = static_cast<int64_t>(value >= kLimit ? kLimit : value <= -kLimit ? -kLimit : value);
        // ESC *b#V and ESC &p#X carry bytes as well, under a parameter other than 'W'.
        const bool data = (parameter == 'W' && takesBlock(first, group)) ||
            (first == '*' && group == 'b' && parameter == 'V') || (first == '&' && group == 'p' && parameter == 'X');
        if (first == '%' && group == 0) {
            if (parameter == 'B') enterVector(start);
            if (parameter == 'A') leaveVector(start);
            return;
        }
        if (data) {
            const size_t length = blockLength(value, start);
            const uint8_t* block = m_data + m_at;
            details += " [" + std::to_string(length) + " bytes]";
            if (first == ')' && group == 's') fontHeader(block, length, m_at, details);
            if (first == '(' && group == 's') character(block, length, m_at, details);
            // The block of a 'V' is measured and stepped over, but neither decoded nor counted as
            // a row.
            if (first == '*' && group == 'b' && parameter == 'W') rasterRow(block, length, m_at);
            if (first == '*' && group == 'v' && parameter == 'W') configureImage(block, length);
            // The cursor moves after the handlers, which take its old position as the offset of
            // the block for their faults.
            m_at += length;
            return;
        }
        if (first == '*' && group == 'c') {
            // The font number and character code stay in force until set again. Headers,
            // characters and font controls act on them, so the job has to send them first.
            if (parameter == 'D') m_fontId = whole;
            if (parameter == 'E') m_characterCode = whole;
            if (parameter == 'F') fontControl(whole);
        } else if (first == '(' && group == 0) {
            // ESC ( # X selects a soft font by number; any other selection
            // is a printer font chosen by its symbol set.
            if (parameter == 'X') {
                if (m_options.check && m_fonts.count(whole) == 0)
                    fail(start, "soft font " + std::to_string(whole) + " selected before it is defined");
                m_pclFont = whole;
            } else {
                m_pclFont = -1;
            }
        } else if (first == '(' && group == 's') {
            // Character data, ESC (s#W, has returned above, so sending a character does not
            // deselect the current soft font.
            m_pclFont = -1;
        } else if (first == '*' && group == 'r') {
            if (parameter == 'S') m_raster.width = whole;
            if (parameter == 'T') m_raster.height = whole;
            if (parameter == 'A') {
                m_raster.started = true;
                m_raster.rows = 0;
                m_raster.seed.clear();
                // The width and pixel depth are copied at this moment; values the job declares
                // after 'A' do not reach this entry.
                if (m_options.rasters != nullptr)
                    m_options.rasters->push_back(DecodedRaster {m_raster.width, m_raster.bitsPerPixel, {}});
            }
            if (parameter == 'B' || parameter == 'C') endRaster(start);
        } else if (first == '&' && group == 'p') {
            paletteControl(parameter, whole);
        } else if (first == '*' && group == 'b') {
            if (parameter == 'M') m_raster.mode = static_cast<int>(whole);
            // Skips rows: they count towards the height, are kept as empty rows, and leave no seed
            // for the row that follows.
            if (parameter == 'Y') {
                m_raster.rows += whole;
                m_raster.seed.clear();
                if (m_raster.started && m_options.rasters != nullptr && whole > 0) {
                    std::vector<std::vector<uint8_t>>& rows = m_options.rasters->back().rows;
                    // The kept rows stop at the cap: with 32760 present, a skip of 20 adds 7. The
                    // subtraction cannot wrap, because checkRow() keeps to the same cap when it
                    // appends.
                    rows.resize(rows.size() + std::min(static_cast<size_t>(whole), kMaxDecodedRows - rows.size()));
                }
            }
        }
    }

    // The pixel depth of the raster rows: indexed by pixel (encoding 1) has
    // the bits per index, direct by pixel (3) the sum of the primaries';
    // planes carry one bit a pixel.
    void configureImage(const uint8_t* block, size_t length)
    {
        // The direct encoding reads up to byte 5, so a shorter block changes nothing.
        if (length < 6) return;
        if (block[1] == 1)
            m_raster.bitsPerPixel = block[2];
        else if (block[1] == 3)
            m_raster.bitsPerPixel = block[3] + block[4] + block[5];
        else
            m_raster.bitsPerPixel = 1;
        // Recorded for the active palette too, so that selecting it again later brings this depth
        // back; three primaries of 8 bits, for example, store 24.
        m_palettes[m_palette] = m_raster.bitsPerPixel;
    }

    // Palettes by their numbers, each with the pixel depth it was configured
    // with: a job may define several and select one for each image. "ESC &p
    // # I" names the palette the controls act on; "# C" 6 copies the active
    // palette there, 2 deletes it, 0 deletes them all; "# S" makes a defined
    // one active. A deleted active palette gives way to the default one of a
    // bit a pixel; selecting an undefined one changes nothing. Numbers run
    // from 0 to 32767; a control naming another is ignored.
    void paletteControl(char parameter, int64_t value)
    {
        if (parameter == 'I' && value >= 0 && value <= 32767) m_paletteControl = value;
        if (parameter == 'S') {
            if (const auto found = m_palettes.find(value); found != m_palettes.end()) {
                // The raster holds the working copy of the active palette's depth, so the number
                // and the depth have to change together.
                m_palette = value;
                m_raster.bitsPerPixel = found->second;
            }
        }
        if (parameter == 'C') {
            if (value == 6) m_palettes[m_paletteControl] = m_raster.bitsPerPixel;
            // The active number stays the same and gets a one-bit entry again, so a later select
            // still finds it. The map must be cleared before that entry is written, or it would be
            // lost.
            if (value == 0 || (value == 2 && m_paletteControl == m_palette)) {
                m_raster.bitsPerPixel = 1;
                if (value == 0) m_palettes.clear();
                m_palettes[m_palette] = 1;
            } else if (value == 2) {
                m_palettes.erase(m_paletteControl);
            }
        }
    }

    void resetJob(size_t start)
    {
        if (m_options.check && m_mode == Mode::eVector)
            fail(start, "printer reset in the vector language without a switch back to PCL");
        m_mode = Mode::ePcl;
        m_pclFont = -1;
        m_raster = Raster();
        // Palette 0 with one bit a pixel matches the depth of a fresh Raster; the two must agree.
        m_palettes = {{0, 1}};
        m_palette = 0;
        m_paletteControl = 0;
    }

    void enterVector(size_t start)
    {
        // With checking off a repeated switch is accepted and changes nothing.
        if (m_options.check && m_mode == Mode::eVector) fail(start, "switch into the vector language twice");
        m_mode = Mode::eVector;
    }

    void leaveVector(size_t start)
    {
        if (m_options.check && m_mode != Mode::eVector) fail(start, "switch back to PCL outside the vector language");
        m_mode = Mode::ePcl;
    }

    void fontControl(int64_t control)
    {
        switch (control) {
        case 0:
        case 1:
            // Both selections go with the fonts; otherwise the next checked text would be reported
            // as set in a font that is gone.
            m_fonts.clear();
            m_pclFont = -1;
            m_vectorFont = -1;
            break;
        case 2:
            m_fonts.erase(m_fontId);
            break;
        case 3:
            // The font stays defined without this character, so printing the code before it is
            // sent again fails the check.
            if (auto found = m_fonts.find(m_fontId); found != m_fonts.end())
                found->second.codes.erase(static_cast<uint32_t>(m_characterCode));
            break;
        case 6:
            // The font selected in PCL takes the current font number: a soft
            // font is copied with its characters, a printer font has them all.
            if (m_pclFont >= 0) {
                // The copy is independent: later changes to one font do not touch the other.
                // Inserting into a std::map leaves `found` valid, so the source may be read while
                // the new entry is made.
                if (auto found = m_fonts.find(m_pclFont); found != m_fonts.end()) m_fonts[m_fontId] = found->second;
            } else {
                SoftFont resident;
                resident.resident = true;
                m_fonts[m_fontId] = resident;
            }
            break;
        default:
            break;
        }
    }

    // Formats 15 and 16 end in a checksum byte that makes the bytes from 64
    // on sum to 0 (modulo 256).
    void fontHeader(const uint8_t* block, size_t length, size_t offset, std::string& details)
    {
        // The format sits in byte 2. Without the check a shorter header is passed over, and the
        // font number keeps whatever it had.
        if (length < 3) {
            if (m_options.check) fail(offset, "font header shorter than its descriptor");
            return;
        }
        const int format = block[2];
        details += " font " + std::to_string(m_fontId) + " header format " + std::to_string(format);
        if (format == 15 || format == 16) {
            if (length < 66) {
                if (m_options.check) fail(offset, "scalable font header shorter than 66 bytes");
            } else {
                // The last byte is part of the sum. If the bytes from 64 up to it add to 1000, the
                // remainder is 232 and the checksum must be 24, making 1024, which is 4 times 256.
                unsigned sum = 0;
                for (size_t i = 64; i < length; ++i)
                    sum += block[i];
                if (m_options.check && sum % 256 != 0) fail(offset, "font header checksum does not hold");
            }
        }
        // At least 74 bytes are needed, which also puts the end used in fontSegments() at 72 or
        // later. Format 16 has 4-byte segment sizes, format 15 has 2-byte ones.
        if ((format == 15 || format == 16) && length >= kHeaderSegmentsStart + 2)
            fontSegments(block, length, offset, format == 16 ? 4 : 2, details);
        // The whole entry is replaced, including the codes sent under this number before, so
        // characters count only when they follow their header.
        m_fonts[m_fontId] = SoftFont {format, {}};
        ++m_fontsDefined;
    }

    // The segments after the 72 fixed bytes, up to the null segment or the
    // reserved and checksum bytes: an identifier, a size of `sizeWidth`
    // bytes and the data. The table segment's directory is listed with its
    // table tags.
    void fontSegments(const uint8_t* block, size_t length, size_t offset, size_t sizeWidth, std::string& details)
    {
        const size_t end = length - 2;
        std::string listed;
        for (size_t at = kHeaderSegmentsStart; at + 2 <= end;) {
            const uint16_t id = static_cast<uint16_t>(block[at] << 8 | block[at + 1]);
            if (id == 0xFFFF) break;
            // Tested before the size is read. It also ensures that the data starts no later than
            // `end`, so the subtraction below cannot wrap. A broken segment ends the walk, and no
            // segment list is added to the line.
            if (at + 2 + sizeWidth > end) {
                if (m_options.check) fail(offset + at, "font header segment cut off");
                return;
            }
            size_t size = 0;
            // The size is big-endian: in format 15 the bytes 01 2C give 300.
            for (size_t i = 0; i < sizeWidth; ++i)
                size = size << 8 | block[at + 2 + i];
            const size_t data = at + 2 + sizeWidth;
            if (size > end - data) {
                if (m_options.check) fail(offset + at, "font header segment runs past the header");
                return;
            }
            // An identifier of two printable characters is listed as those letters, any other as a
            // decimal number, so the bytes 00 01 appear as 1.
            const bool printable = std::isprint(block[at]) != 0 && std::isprint(block[at + 1]) != 0;
            listed += (listed.empty() ? "" : ",") +
                (printable ? std::string(reinterpret_cast<const char*>(block + at), 2) : std::to_string(id));
            if (id == ('G' << 8 | 'T')) tableSegment(block + data, size, offset + data, listed);
            // The step covers the identifier and size even when the segment is empty, so the loop
            // moves on.
            at = data + size;
        }
        if (!listed.empty()) details += " segments " + listed;
    }

    // A font directory: version, count, three search words and 16-byte
    // entries of tag, checksum, offset and length, each table inside it.
    void tableSegment(const uint8_t* data, size_t size, size_t offset, std::string& listed)
    {
        if (size < 12) {
            if (m_options.check) fail(offset, "font table segment shorter than its directory");
            return;
        }
        // The count has 16 bits, so the size computed below cannot overflow; three tables need 12
        // + 48 = 60 bytes.
        const size_t count = static_cast<size_t>(data[4]) << 8 | data[5];
        if (12 + 16 * count > size) {
            if (m_options.check) fail(offset, "font table directory runs past its segment");
            return;
        }
        std::string tags;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* entry = data + 12 + 16 * i;
            // Reads a big-endian 32-bit field as 64 bits, so that the offset and length of a table
            // can be added without wrapping round.
            const auto word = [&](size_t at) {
                return static_cast<uint64_t>(entry[at]) << 24 | static_cast<uint64_t>(entry[at + 1]) << 16 |
                    static_cast<uint64_t>(entry[at + 2]) << 8 | entry[at + 3];
            };
            if (word(8) + word(12) > size && m_options.check)
                fail(offset,
                    "font table " + std::string(reinterpret_cast<const char*>(entry), 4) + " lies outside its segment");
            tags += (tags.empty() ? "" : " ") + std::string(reinterpret_cast<const char*>(entry), 4);
        }
        listed += "(" + tags + ")";
        // The segment's bytes are copied under the current font number, so the extracted font does
        // not depend on the job's buffer.
        if (m_options.extractedFonts != nullptr)
            m_options.extractedFonts->push_back(ExtractedFont {m_fontId, std::vector<uint8_t>(data, data + size)});
    }

    // A TrueType character (format 15): the size field is the glyph data
    // plus 4, and the bytes from it to the checksum sum to 0 (modulo 256).
    void character(const uint8_t* block, size_t length, size_t offset, std::string& details)
    {
        details += " font " + std::to_string(m_fontId) + " code " + std::to_string(m_characterCode);
        ++m_characters;
        // Codes are recorded only while checking, which is also the only time checkPrinted() asks
        // for them.
        if (!m_options.check) return;
        const auto font = m_fonts.find(m_fontId);
        if (font == m_fonts.end())
            fail(offset, "character for font " + std::to_string(m_fontId) + ", which is not defined");
        if (length < 4) fail(offset, "character shorter than its descriptor");
        const int format = block[0];
        const bool continuation = block[1] != 0;
        // Format 4 characters and continuation blocks get neither the size nor the checksum test.
        if (format == 15 && !continuation) {
            if (length < 10) fail(offset, "TrueType character shorter than 10 bytes");
            const size_t size = static_cast<size_t>(block[4]) << 8 | block[5];
            // The 6 bytes outside the size are the 4 before it and the 2 at the end. A block of 30
            // bytes holds 20 of glyph data and must state 24.
            if (size + 6 != length) fail(offset, "TrueType character whose size does not match its block");
            unsigned sum = 0;
            for (size_t i = 4; i < length; ++i)
                sum += block[i];
            if (sum % 256 != 0) fail(offset, "character checksum does not hold");
        } else if (format != 4 && format != 15) {
            fail(offset, "character of unknown format " + std::to_string(format));
        }
        // Reached once the tests above have passed, so a code counts as sent only after its block
        // was accepted.
        font->second.codes.insert(static_cast<uint32_t>(m_characterCode));
    }

    // Rounds up to whole bytes: 10 pixels of 1 bit need 2 bytes, 100 pixels of 24 bits need 300.
    // An undeclared width gives -1, which switches the width test off.
    int64_t rowBytes() const { return m_raster.width < 0 ? -1 : (m_raster.width * m_raster.bitsPerPixel + 7) / 8; }

    void rasterRow(const uint8_t* block, size_t length, size_t offset)
    {
        const int mode = m_raster.mode;
        // Both decoding paths hand their finished rows to this lambda, which counts them, keeps
        // them if asked and then checks them.
        const auto checkRow = [&](const std::vector<uint8_t>& row) {
            ++m_raster.rows;
            ++m_rasterRows;
            if (m_raster.started && m_options.rasters != nullptr &&
                m_options.rasters->back().rows.size() < kMaxDecodedRows)
                m_options.rasters->back().rows.push_back(row);
            // The declared size is enforced for modes 2 and 5; rows of the other decoded modes are
            // just counted and kept.
            if (!m_options.check || (mode != 2 && mode != 5)) return;
            const int64_t limit = rowBytes();
            if (limit >= 0 && static_cast<int64_t>(row.size()) > limit)
                fail(offset,
                    "raster row of " + std::to_string(row.size()) + " bytes is wider than the declared " +
                        std::to_string(limit));
            // The current row is already counted, so with a height of 100 the 101st row is the one
            // that fails.
            if (m_raster.height >= 0 && m_raster.rows > m_raster.height)
                fail(offset, "more raster rows than the declared " + std::to_string(m_raster.height));
        };
        RowResult result;
        if (mode == 5) {
            const bool kept = m_raster.started && m_options.rasters != nullptr;
            result = decodeAdaptive(
                block, length, m_raster.seed, checkRow, kept ? &m_options.rasters->back().adaptiveEntries : nullptr);
        } else if (mode >= 0 && mode <= 3) {
            // Mode 3 sends only the changes to the row before, so decoding starts from a copy of
            // the seed; modes 0 to 2 start from an empty row.
            std::vector<uint8_t> row = mode == 3 ? m_raster.seed : std::vector<uint8_t>();
            result = decodeRow(mode, block, length, row);
            if (result.ok) {
                // A row that fails to decode does not become the seed. The row is stored before
                // checkRow() because that takes it from the seed.
                m_raster.seed = row;
                checkRow(m_raster.seed);
            }
        } else {
            // A mode pcldump does not decode: one row, unchecked.
            ++m_raster.rows;
            ++m_rasterRows;
        }
        // The decoder's offset counts from the block, so the block's own place in the job is
        // added. This fault does not depend on the check option.
        if (!result.ok) fail(offset + result.offset, result.problem);
    }

    void endRaster(size_t start)
    {
        // Must run before the count is cleared below. Too few rows are found here, too many
        // already in rasterRow().
        if (m_options.check && m_raster.started && m_raster.height >= 0 && m_raster.rows != m_raster.height &&
            (m_raster.mode == 2 || m_raster.mode == 5))
            fail(start,
                "raster ends after " + std::to_string(m_raster.rows) + " rows of the declared " +
                    std::to_string(m_raster.height));
        // The width, height, mode and depth stay as declared and apply to the next raster unless
        // the job changes them.
        m_raster.started = false;
        m_raster.rows = 0;
        m_raster.seed.clear();
    }

    // ---- The vector language ----

    static bool isLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    // Valid for letters only: it subtracts 32 from 'a' and everything above, so callers test with
    // isLetter() first.
    static char upper(uint8_t c) { return static_cast<char>(c >= 'a' ? c - 32 : c); }

    void vector()
    {
        const uint8_t c = m_data[m_at];
        // Escapes in vector data use the same parser as in PCL, and the switch back to PCL arrives
        // this way.
        if (c == kEsc) {
            escape();
            return;
        }
        if (c == ';' || c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t') {
            ++m_at;
            return;
        }
        if (!isLetter(c)) fail(m_at, "vector instruction expected");
        if (left() < 2 || !isLetter(m_data[m_at + 1])) fail(m_at, "vector instruction cut off");
        const std::string mnemonic {upper(c), upper(m_data[m_at + 1])};
        const size_t start = m_at;
        m_at += 2;
        ++m_instructions;
        if (mnemonic == "PE") {
            polylineEncoded(start);
        } else if (mnemonic == "LB") {
            label(start);
        } else if (mnemonic == "DT" || mnemonic == "SM") {
            const size_t from = m_at;
            // The argument is one raw byte taken before parameters() runs, as it may be a letter,
            // which parameters() would take for the next instruction.
            if (m_at < m_size && m_data[m_at] != ';') {
                if (mnemonic == "DT") m_labelTerminator = m_data[m_at];
                ++m_at;
            } else if (mnemonic == "DT") {
                m_labelTerminator = kDefaultLabelTerminator;
            }
            std::string rest = parameters(start);
            line("GL " + mnemonic + " \"" + printable(m_data + from, m_at > from ? 1 : 0) + "\"" + rest);
        } else {
            const std::string list = parameters(start);
            if (mnemonic == "FI") selectVectorFont(list, start);
            if (mnemonic == "SD" || mnemonic == "SS" || mnemonic == "SA") {
                // Clears the soft font, so labels after an SD are not checked against sent
                // characters until FI selects one again.
                if (mnemonic == "SD") m_vectorFont = -1;
            }
            line("GL " + mnemonic + (list.empty() ? "" : " " + list));
        }
    }

    // Numbers and quoted strings up to the next instruction, ';' or escape.
    std::string parameters(size_t start)
    {
        std::string list;
        while (m_at < m_size) {
            const uint8_t c = m_data[m_at];
            // A letter or an escape is left for vector(), while a ';' is consumed after the loop.
            if (c == ';' || c == kEsc || isLetter(c)) break;
            if (c == '"') {
                const size_t from = m_at++;
                // Inside quotes, letters and ';' do not end the list; only the closing quote does.
                while (m_at < m_size && m_data[m_at] != '"')
                    ++m_at;
                if (m_at == m_size) fail(from, "quoted text without its closing quote");
                ++m_at;
                list += printable(m_data + from, m_at - from);
            } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == ' ') {
                list += static_cast<char>(c);
                ++m_at;
            } else if (c == '\r' || c == '\n' || c == '\t') {
                // Line breaks and tabs are dropped from the listing, whereas spaces and commas are
                // kept.
                ++m_at;
            } else {
                fail(m_at, "unexpected byte in the parameters of an instruction");
            }
        }
        (void)start;
        if (m_at < m_size && m_data[m_at] == ';') ++m_at;
        return list;
    }

    void selectVectorFont(const std::string& list, size_t start)
    {
        char* end = nullptr;
        const long number = std::strtol(list.c_str(), &end, 10);
        // Without a number at the start of the list the current selection stays.
        if (end == list.c_str()) return;
        if (m_options.check && m_fonts.count(number) == 0)
            fail(start, "soft font " + std::to_string(number) + " selected before it is defined");
        m_vectorFont = number;
    }

    void label(size_t start)
    {
        const size_t from = m_at;
        // The text is raw: ';', letters and even an ESC belong to it until the terminator byte
        // appears.
        while (m_at < m_size && m_data[m_at] != m_labelTerminator)
            ++m_at;
        if (m_at == m_size) fail(start, "label without its terminator");
        if (m_options.check && m_vectorFont >= 0)
            for (size_t i = from; i < m_at; ++i)
                checkPrinted(m_vectorFont, m_data[i], i);
        line("GL LB \"" + printable(m_data + from, m_at - from) + "\"");
        // The terminator is stepped over and does not appear in the listing.
        ++m_at;
    }

    // PE: flags (< pen up, = absolute, > fraction bits, : pen, 7 seven-bit
    // mode) and base-64 (or base-32) numbers, low digit first, the sign in
    // the lowest bit, ended by ';'.
    void polylineEncoded(size_t start)
    {
        std::string text = "GL PE";
        bool sevenBit = false;
        int fractionBits = 0;
        std::string pending;  // flags of the next pair
        std::vector<int64_t> pair;
        enum class Expect {
            eCoordinate,
            eFraction,
            ePen
        } expect = Expect::eCoordinate;
        while (true) {
            if (m_at >= m_size) fail(start, "PE without its closing ';'");
            const uint8_t c = m_data[m_at];
            if (c == ';') {
                ++m_at;
                break;
            }
            if (c == kEsc) fail(m_at, "PE cut off by an escape");
            // These flags all lie below 63, the lowest digit byte, so they cannot be confused with
            // the start of a number.
            if (c == '<' || c == '=' || c == '>' || c == ':' || c == '7') {
                ++m_at;
                if (c == '7') sevenBit = true;
                if (c == '>') expect = Expect::eFraction;
                if (c == ':') expect = Expect::ePen;
                // Held back until both coordinates are read, because the flags are listed in front
                // of their pair.
                if (c == '<' || c == '=') pending += static_cast<char>(c);
                continue;
            }
            if (c < 63) fail(m_at, "byte outside the polyline encoding");
            const int64_t number = peNumber(sevenBit);
            if (expect == Expect::eFraction) {
                // The upper bound also keeps the shift in coordinate() well within 64 bits.
                if (number < 0 || number > 26) fail(m_at, "PE fraction bits out of range");
                fractionBits = static_cast<int>(number);
                text += " >" + std::to_string(fractionBits);
                expect = Expect::eCoordinate;
                continue;
            }
            if (expect == Expect::ePen) {
                // A pen number is listed as it is, without the scaling by fraction bits that
                // coordinates get.
                text += " :" + std::to_string(number);
                expect = Expect::eCoordinate;
                continue;
            }
            pair.push_back(number);
            if (pair.size() == 2) {
                text += " " + pending + coordinate(pair[0], fractionBits) + "," + coordinate(pair[1], fractionBits);
                pending.clear();
                pair.clear();
            }
        }
        // The ';' has just been consumed, so the fault points at it.
        if (!pair.empty()) fail(m_at - 1, "PE ends with half a coordinate pair");
        line(text + ";");
    }

    static std::string coordinate(int64_t value, int fractionBits)
    {
        if (fractionBits == 0) return std::to_string(value);
        char text[40];
        // The integer is divided by 2 to the power of the fraction bits: 384 with 8 bits prints as
        // 1.5.
        std::snprintf(
            text, sizeof text, "%g", static_cast<double>(value) / static_cast<double>(int64_t(1) << fractionBits));
        return text;
    }

    int64_t peNumber(bool sevenBit)
    {
        const int base = sevenBit ? 32 : 64;
        // The last digit has a byte range of its own, which is how the end of a number is found.
        // Base 64 uses 63 to 126 for the digits before it and 191 to 254 for the last; base 32
        // uses 63 to 94 and 95 to 126.
        const uint8_t lastFrom = sevenBit ? 95 : 191;
        const uint8_t lastTo = sevenBit ? 126 : 254;
        const size_t start = m_at;
        uint64_t value = 0;
        uint64_t scale = 1;
        for (int digits = 0;; ++digits) {
            if (m_at >= m_size) fail(start, "PE number cut off");
            // At most 8 digits are taken, which is 48 bits in base 64, so neither the value nor
            // the scale can overflow.
            if (digits > 7) fail(start, "PE number too long");
            const uint8_t c = m_data[m_at++];
            if (c >= lastFrom && c <= lastTo) {
                value += static_cast<uint64_t>(c - lastFrom) * scale;
                break;
            }
            if (c < 63 || c >= 63 + base) fail(m_at - 1, "byte outside the polyline encoding");
            value += static_cast<uint64_t>(c - 63) * scale;
            scale *= static_cast<uint64_t>(base);
        }
        // The lowest bit is the sign and the rest the magnitude. Bytes 71 and 194 are the digits 8
        // and 3, so 8 + 3 * 64 = 200, which is 100; the single byte 202 is 11, which is -5.
        const auto magnitude = static_cast<int64_t>(value >> 1);
        return (value & 1) != 0 ? -magnitude : magnitude;
    }

    const uint8_t* m_data;
    size_t m_size;
    const DecodeOptions& m_options;
    std::string& m_out;
    // Offset of the next unread byte; it only moves forward.
    size_t m_at = 0;
    Mode m_mode = Mode::ePcl;
    std::map<int64_t, SoftFont> m_fonts;
    int64_t m_fontId = 0;
    int64_t m_characterCode = 0;
    // A negative number in either selection means that no soft font is selected and printed text
    // goes unchecked.
    int64_t m_pclFont = -1;
    int64_t m_vectorFont = -1;
    std::map<int64_t, int> m_palettes = {{0, 1}};  // bits a pixel of each defined palette
    int64_t m_palette = 0;                         // the active one's number
    int64_t m_paletteControl = 0;                  // the number the controls act on
    uint8_t m_labelTerminator = kDefaultLabelTerminator;
    Raster m_raster;
    uint64_t m_escapes = 0;
    uint64_t m_instructions = 0;
    uint64_t m_fontsDefined = 0;
    uint64_t m_characters = 0;
    uint64_t m_rasterRows = 0;
};

}  // namespace

// Lines are appended to `out`, and those written before a fault stay there, showing how far the
// job was read. `error` is set only on failure. Exceptions other than Fault, such as a failed
// allocation, pass through to the caller.
bool decode(const uint8_t* data, size_t size, const DecodeOptions& options, std::string& out, DecodeError& error)
{
    try {
        Decoder(data, size, options, out).run();
        return true;
    } catch (const Fault& fault) {
        error.offset = fault.offset;
        error.message = fault.message;
        return false;
    }
}

bool decode(const uint8_t* data, size_t size, std::string& out, DecodeError& error)
{
    // The temporary options live until the full expression ends, which covers the whole run of the
    // decoder that refers to them.
    return decode(data, size, DecodeOptions(), out, error);
}

}  // namespace pcldump
