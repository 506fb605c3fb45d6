/*
 * Writes a PostScript job: document structure, printer settings, drawing operators, images and
 * text. Output is collected in one fixed buffer, which goes to the sink when it fills or when
 * flush() is called. The setters mostly only store a value and mark it pending; writeHeader() and
 * beginPage() turn the pending ones into a setpagedevice block. Drawing methods write operands
 * first and then a short operator name that the procsets must already have defined, so the order
 * is header, page, drawing, page end, trailer and a final flush. Status 0 means success, and a
 * failing write ends the method at once, leaving what was already buffered.
 */
#include "engine/pdl/postscript/PSLIB.h"

#include "engine/pdl/postscript/PSProcsets.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kHexDigits[] = "0123456789ABCDEF";
// The procset table: name, version, revision; row 2 is empty.
struct ProcsetRow {
    // These three fields are written in this order in the resource comment of the prolog and again
    // in the trailer's list, so the two always agree.
    std::string_view name;
    std::string_view version;
    std::string_view revision;
};
// A row's index is also its bit in m_writtenProcsets and m_openProcsetDicts, so rows cannot be
// reordered without changing the calls that pass 0, 1 and 2.
constexpr ProcsetRow kProcsets[PSLIB::kProcsetCount] = {
    {"KV_Standard_Proc", "1.0", "0"},
    {"MS_Win35_Proc", "3", "1"},
    {"", "", ""},
};
// The procset's drawing state as the procset defines it: even-odd fill and
// clip rules, no brush, a black pen, opaque patterns and raster operation
// 204. These are names in the procset's dictionary, which gsave and grestore
// leave alone, so a page sets them again rather than taking the last page's.
constexpr std::string_view kPageStartState = "1 T 1 U E 0 0 0 L 0 Z 0 m 204 R3\r\n";
// The line ends on both sides make this a comment line of its own, even when it lands in the
// middle of an operand list, so the interpreter skips it.
constexpr std::string_view kNumberError = "\r\n%% PSLIB error in converting GReal to asc\r\n";
// Bytes the tagged binary protocol reserves: each goes out as 0x01 and the
// byte XOR 0x40.
constexpr uint8_t kQuotedBytes[] = {0x01, 0x03, 0x04, 0x05, 0x11, 0x13, 0x14, 0x1B, 0x1C};
// The quote byte is itself in the list above, which keeps the coding unambiguous: 0x04 goes out as
// 0x01 0x44, and a plain 0x01 as 0x01 0x41.
constexpr uint8_t kQuoteByte = 0x01;
constexpr uint8_t kQuoteMask = 0x40;
// ASCII85 characters collected in one call before a line break.
constexpr size_t kAscii85Line = 65;
// The end of run-length data in a binary job.
constexpr uint8_t kRunLengthEnd = 0x80;
// The largest whole part writeReal() lets through.
constexpr int16_t kLargestWhole = 32767;

bool isQuoted(uint8_t byte)
{
    return std::find(std::begin(kQuotedBytes), std::end(kQuotedBytes), byte) != std::end(kQuotedBytes);
}

// The four decimals `f` (0 to 9999) as the writers spell them, "." and the
// digits padded to four, written at `at`; the end is returned.
char* putDecimals(char* at, uint32_t f)
{
    // Keeps the value to four digits, so exactly five characters are written whatever is passed.
    f %= 10000;
    *at++ = '.';
    // Going down from the thousands keeps leading zeros: 625 gives .0625, not .625.
    for (uint32_t unit = 1000; unit != 0; unit /= 10)
        *at++ = static_cast<char>('0' + f / unit % 10);
    return at;
}

// The same four decimals as a string.
std::string decimals(uint32_t f)
{
    // Five of the eight bytes are used and no terminator is written, so the string is built from
    // the range between start and returned end.
    char text[8];
    return std::string(text, putDecimals(text, f));
}

// A DSC comment's text: every control byte becomes a blank, so that the
// comment cannot end early, and the line is cut to `room` bytes.
std::string commentText(std::string_view text, size_t room)
{
    std::string out(text.substr(0, room));
    for (char& c : out) {
        const auto byte = static_cast<uint8_t>(c);
        // CR and LF are the ones that matter most here, since either would start a new line in the
        // header. Bytes from 0x80 up are kept.
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

// A PostScript string literal: parentheses and backslashes escaped, bytes
// outside printable ASCII as three octal digits.
std::string stringLiteral(std::string_view text)
{
    std::string out = "(";
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Room for the backslash, three digits and the terminator. The digits are always
            // three, so that a digit following in the text is not read as part of the code; 0xE9
            // becomes \351. The unsigned byte keeps values from 0x80 up from being sign-extended.
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
            out += octal;
        } else {
            out += c;
        }
    }
    out += ')';
    return out;
}

const char* trueFalse(bool value) { return value ? "true" : "false"; }

}  // namespace

// A null sink is accepted here. Output then collects in the buffer, and the first flush reports
// kStatusNoSink.
PSLIB::PSLIB(PSLIBSink* sink) : m_sink(sink), m_buffer(std::make_unique<uint8_t[]>(kBufferSize)) { reset(); }

PSLIB::~PSLIB() = default;

// Returns the writer to the start of a job. Bytes still in the buffer are dropped, not sent, so
// flush() has to come first if they are wanted. Stored settings such as resolution, duplex and
// media type keep their values but lose their pending marks, so they are not written again until
// their setters are called.
void PSLIB::reset()
{
    m_writtenProcsets = 0;
    m_openProcsetDicts = 0;
    m_procsetDictDepth = 0;
    m_used = 0;
    m_pageDevicePending = 0;
    m_pendingItems = 0;
    m_tumbleInverted = 0;
    m_levelCheckPending = 0;
    m_mirror = 0;
    m_negative = 0;
    m_taggedBinary = 0;
    m_ascii85 = 0;
    m_installRenderingPending = 0;
    m_installRendering = 0;
    m_colorSmartSet = 0;
    m_processColorCmyk = 0;
    m_title.clear();
    // With no size stored, the next setPageSize() with a real size differs from this one and is
    // marked pending.
    m_pageSize = {0, 0};
    m_orientation = 0;
    m_hexColumn = 0;
    m_a85Count = 0;
    m_a85Tuple = 0;
    // Frequency and angle are held in tenths: 1060 is 106.0 and 450 is 45.0.
    m_screenFrequency = 1060;
    m_screenAngle = 450;
}

// ---- Output and numbers ----

uint16_t PSLIB::flush()
{
    // Without a sink the buffer and its fill count stay as they are, so the next attempt fails in
    // the same way.
    if (m_sink == nullptr) return kStatusNoSink;
    // The count is taken before the buffer is marked empty, as the sink still needs it.
    const uint32_t count = m_used;
    m_used = 0;
    m_sink->write(m_buffer.get(), count);
    return 0;
}

uint16_t PSLIB::write(std::string_view text)
{
    // Text that does not fit in the space left starts a fresh buffer, so a short piece is never
    // split between two sink calls. Only text longer than the whole buffer is divided by the loop
    // below.
    if (text.size() > kBufferSize - m_used) {
        if (const uint16_t status = flush(); status != 0) return status;
    }
    while (!text.empty()) {
        const size_t piece = std::min<size_t>(text.size(), kBufferSize - m_used);
        std::memcpy(m_buffer.get() + m_used, text.data(), piece);
        m_used += static_cast<uint32_t>(piece);
        text.remove_prefix(piece);
        // The last piece is left in the buffer, even when it fills it exactly; the next write
        // sends it.
        if (!text.empty()) {
            if (const uint16_t status = flush(); status != 0) return status;
        }
    }
    return 0;
}

// Unlike write(), this fills the buffer to its last byte before sending it, since raw data may be
// divided anywhere. A count of zero or less writes nothing.
uint16_t PSLIB::writeData(const uint8_t* bytes, int32_t count)
{
    for (int32_t i = 0; i < count;) {
        if (m_used == kBufferSize) {
            if (const uint16_t status = flush(); status != 0) return status;
        }
        // The comparison is made in signed 64 bits because one side is signed and the other is
        // not.
        const auto piece = static_cast<uint32_t>(std::min<int64_t>(count - i, kBufferSize - m_used));
        std::memcpy(m_buffer.get() + m_used, bytes + i, piece);
        m_used += piece;
        i += static_cast<int32_t>(piece);
    }
    return 0;
}

// Sends a caller's bytes unchanged, except in a tagged binary job, where the reserved ones must be
// quoted or the printer's protocol would act on them.
uint16_t PSLIB::writePassThrough(const uint8_t* bytes, int32_t count)
{
    return m_taggedBinary != 0 ? writeQuoted(bytes, count) : writeData(bytes, count);
}

uint16_t PSLIB::writeQuoted(const uint8_t* bytes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // A quoted byte takes two places, so the buffer is sent when fewer than two are left. This
        // may leave one byte unused but needs no second check between the pair.
        if (kBufferSize - m_used < 2) {
            if (const uint16_t status = flush(); status != 0) return status;
        }
        const uint8_t byte = bytes[i];
        if (isQuoted(byte)) {
            m_buffer[m_used++] = kQuoteByte;
            m_buffer[m_used++] = static_cast<uint8_t>(byte ^ kQuoteMask);
        } else {
            m_buffer[m_used++] = byte;
        }
    }
    return 0;
}

uint16_t PSLIB::writeInteger(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and the blank one more. The limit passed
    // to to_chars holds back a place for that blank, which separates this operand from the next.
    char text[16];
    char* end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end++ = ' ';
    return write(std::string_view(text, static_cast<size_t>(end - text)));
}

uint16_t PSLIB::writeIntegers(std::initializer_list<int32_t> values)
{
    // Stops at the first failure; numbers already written stay in the output.
    for (const int32_t value : values)
        if (const uint16_t status = writeInteger(value); status != 0) return status;
    return 0;
}

// Writes bytes as hexadecimal digits broken into lines. The column is kept in m_hexColumn between
// calls, so data passed in several pieces gets the same line breaks as data passed at once. A last
// line that is not full gets no line end here.
uint16_t PSLIB::writeHex(const uint8_t* bytes, int32_t count)
{
    // The digits go out in pieces of a local buffer: each stretch up to the
    // next line end as digit pairs from a table, then the line end.
    static constexpr auto kPairs = [] {
        std::array<std::array<char, 2>, 256> pairs {};
        for (size_t byte = 0; byte < pairs.size(); ++byte)
            pairs[byte] = {kHexDigits[byte >> 4], kHexDigits[byte & 15]};
        return pairs;
    }();
    char text[2048];
    size_t used = 0;
    for (int32_t i = 0; i < count;) {
        // The number of digit pairs that still fit with two bytes held back for a line end; an
        // empty buffer takes (2048 - 2) / 2 = 1023. With room for less than one pair and the line
        // end it is 0, and the text is sent first.
        const size_t fit = used + 4 > sizeof text ? 0 : (sizeof text - used - 2) / 2;
        if (fit == 0) {
            if (const uint16_t status = write(std::string_view(text, used)); status != 0) return status;
            used = 0;
            continue;
        }
        // Rounded up, so that an odd remainder still reaches the line end: with 3 columns left, (3
        // + 1) / 2 = 2 bytes are taken. The result is at least 1, so the loop always moves on.
        const uint32_t toLineEnd = m_hexColumn >= kHexLine ? 1 : (kHexLine - m_hexColumn + 1) / 2;
        // The smallest of the bytes left, the bytes to the line end and the bytes that fit, so the
        // inner loop needs no checks of its own.
        const size_t n = std::min({static_cast<size_t>(count - i), static_cast<size_t>(toLineEnd), fit});
        for (size_t k = 0; k < n; ++k) {
            std::memcpy(text + used, kPairs[bytes[i + k]].data(), 2);
            used += 2;
        }
        i += static_cast<int32_t>(n);
        m_hexColumn += static_cast<uint32_t>(2 * n);
        if (m_hexColumn >= kHexLine) {
            text[used++] = '\r';
            text[used++] = '\n';
            m_hexColumn = 0;
        }
    }
    return write(std::string_view(text, used));
}

// The whole part must fit 16 bits; an angle or a scale factor always does,
// and anything else is held to the largest magnitude rather than wrapped.
uint16_t PSLIB::writeReal(float value)
{
    std::string text;
    // A value that is not a number is written as 0.
    double magnitude = std::isnan(value) ? 0.0 : static_cast<double>(value);
    if (magnitude < 0.0) {
        text += '-';
        magnitude = -magnitude;
    }
    // The limit is just below 32768, so anything larger, infinity included, comes out as
    // 32767.9999.
    magnitude = std::min(magnitude, kLargestWhole + 0.99999);
    const auto whole = static_cast<int32_t>(std::floor(magnitude));
    // Decimals past the fourth are cut off, not rounded: 2.71828 is written as 2.7182.
    const auto fraction = static_cast<uint32_t>(std::floor((magnitude - whole) * 10000.0));
    // A zero whole part is left out before decimals, so 0.5 becomes .5000 and -0.5 becomes -.5000,
    // while 2 is written without decimals.
    if (whole != 0) text += std::to_string(whole);
    if (fraction != 0) text += decimals(fraction);
    // Without this a zero would leave no digit at all, and the operator would miss an operand.
    if (whole == 0 && fraction == 0) text += '0';
    text += ' ';
    return write(text);
}

// The stricter counterpart of writeReal(): a number out of range is refused with kStatusBadNumber,
// not held to a limit, and the whole part may use the full 32-bit range.
uint16_t PSLIB::formatReal(float value)
{
    const double largest = 2147483647.0;
    // This test comes before the conversions below, because converting a value that does not fit a
    // long is undefined, and long may have only 32 bits. The caller gets the bad-number status
    // whether or not the note itself could be written.
    if (!std::isfinite(value) || std::fabs(static_cast<double>(value)) >= largest) {
        (void)write(kNumberError);
        return kStatusBadNumber;
    }
    const char sign = value < 0.0f ? '-' : ' ';
    const double magnitude = std::fabs(static_cast<double>(value));
    const auto whole = static_cast<long>(std::floor(magnitude));
    const auto fraction = static_cast<unsigned long>(std::floor((magnitude - static_cast<double>(whole)) * 10000.0));
    // The sign (a blank when positive), the whole part unless only decimals
    // follow, the four decimals unless they are all zero, and a blank.
    char text[32];
    char* end = text;
    *end++ = sign;
    // The whole part is also written when both parts are zero, so 0 gives a blank, 0 and a blank.
    // 0.5 gives a blank, .5000 and a blank, and -12.25 gives -12.2500 and a blank.
    if (fraction == 0 || whole != 0) end = std::to_chars(end, text + 16, whole).ptr;
    if (fraction != 0) end = putDecimals(end, static_cast<uint32_t>(fraction));
    *end++ = ' ';
    return write(std::string_view(text, static_cast<size_t>(end - text)));
}

// Source and destination may overlap, hence memmove. A count of zero or less copies nothing and is
// still returned unchanged.
int32_t PSLIB::copyBytes(uint8_t* destination, const uint8_t* source, int32_t count)
{
    if (count > 0) std::memmove(destination, source, static_cast<size_t>(count));
    return count;
}

// Ends an operation. PostScript takes operands from the stack, so they must already have been
// written, and the line end separates the name from what follows.
uint16_t PSLIB::writeOperator(std::string_view name)
{
    if (const uint16_t status = write(name); status != 0) return status;
    return write(kCrLf);
}

uint16_t PSLIB::writeRegister(std::string_view name)
{
    if (const uint16_t status = write(name); status != 0) return status;
    return write(" ");
}

// ---- Document structure ----

uint16_t PSLIB::writeHeader(int32_t ctrlD)
{
    // Page numbers start again with the header and not in reset(), so the count from the last job
    // stays until a new one begins.
    m_pageCount = 0;
    std::string text;
    // Ctrl-D is the end-of-job mark of serial and similar connections. It goes ahead of everything
    // else, including the switch to the tagged binary protocol on the next line.
    if (ctrlD != 0) text += '\x04';
    if (m_taggedBinary != 0) text += "\x01M";
    const std::string_view titleLead = "%%Title: ";
    text += "%!PS-Adobe-3.0\r\n"
            "%%Copyright: Copyright (c) Quarrow Systems 2000. All rights reserved.\r\n"
            "%%Copyright: Procedure sets copyright (c) Korvane. All rights reserved.\r\n";
    text += titleLead;
    // The cut leaves room for the nine bytes of the lead, so the whole comment stays within
    // kMaxCommentLine.
    text +=
        m_title.empty() ? std::string("Untitled Document") : commentText(m_title, kMaxCommentLine - titleLead.size());
    text += "\r\n"
            "%%Creator: KV/Quarrow PS2 Driver\r\n"
            "%%BoundingBox: (atend)\r\n"
            "%%Pages: (atend)\r\n"
            "%%PageOrder: Special\r\n"
            "%%DocumentNeededResources: (atend)\r\n"
            "%%DocumentSuppliedResources: (atend)\r\n"
            "%%DocumentData: Clean8Bit\r\n"
            "%%LanguageLevel: 2\r\n"
            "%%EndComments\r\n\r\n"
            "%%BeginProlog\r\n";
    if (const uint16_t status = write(text); status != 0) return status;
    // The trailer lists this resource under the same condition, so m_errorHandler should not
    // change between header and trailer.
    if (m_errorHandler != 0) {
        text = "%%BeginResource: file KV_PS_ErrorHandler 1.0 0\r\n";
        text += PSProcsets::errorHandler();
        text += "%%EndResource\r\n";
        if (const uint16_t status = write(text); status != 0) return status;
    }
    // Both procsets are defined in the prolog. The calls to beginProcsetDict() further down find
    // them already written and only open them.
    if (const uint16_t status = writeProcset(0); status != 0) return status;
    if (const uint16_t status = writeProcset(1); status != 0) return status;
    text = "%%EndProlog\r\n\r\n%%BeginSetup\r\n";
    if (m_setupLine1Set != 0) text += m_setupLine1 + "\r\n";
    if (m_setupLine2Set != 0) text += m_setupLine2 + "\r\n";
    text += m_processColorCmyk != 0 ? "<</ProcessColorModel /DeviceCMYK>> setpagedevice\r\n"
                                    : "<</ProcessColorModel /DeviceGray>> setpagedevice\r\n";
    // The check is written once for each request. The bracket sets a mark, stopped catches an
    // error raised inside, and cleartomark removes whatever was left on the stack.
    if (m_levelCheckPending != 0) {
        m_levelCheckPending = 0;
        text += "[{\r\n/languagelevel where{pop languagelevel}{1}ifelse 1 eq"
                "{(Error: This job will only work on a level 2 PostScript compatible printer) show}if\r\n"
                "} stopped cleartomark";
    }
    if (const uint16_t status = write(text); status != 0) return status;
    if (m_pageDevicePending != 0) {
        if (const uint16_t status = writePageDevice(); status != 0) return status;
    }
    // A request with value 0 is pending too but writes nothing, so both are tested.
    if (m_installRenderingPending != 0 && m_installRendering != 0) {
        if (const uint16_t status = writeRenderingSetup(); status != 0) return status;
    }
    // The order matters: procset 1 is opened last and lies on top, so a name defined in both is
    // found there first.
    if (const uint16_t status = beginProcsetDict(0); status != 0) return status;
    if (const uint16_t status = beginProcsetDict(1); status != 0) return status;
    return write("/pagegstatesave gstate def\r\n%%EndSetup\r\n");
}

uint16_t PSLIB::writeRenderingSetup()
{
    m_installRenderingPending = 0;
    char screen[64];
    // Splits the tenths into whole part and decimal: 1060 and 450 give 106.0 45.0.
    std::snprintf(screen, sizeof screen, "%u.%u %u.%u ", m_screenFrequency / 10u, m_screenFrequency % 10u,
        m_screenAngle / 10u, m_screenAngle % 10u);
    // The dictionary is built inside a stopped context, so a printer without these resources or
    // keys carries on with its own settings.
    std::string text = "[{\r\n<</PostRenderingEnhance false\r\n/Install\r\n{\r\n"
                       "/DefaultColorRendering600 /ColorRendering findresource setcolorrendering\r\n"
                       "/DefaultHalftone600 /Halftone findresource sethalftone\r\n"
                       "{} settransfer false setstrokeadjust\r\n}\r\n>> setpagedevice\r\n} stopped cleartomark\r\n";
    text += screen;
    // The new frequency and angle are already on the stack. currentscreen adds the present
    // frequency, angle and spot function, and each exch pop removes one of the two old numbers, so
    // setscreen gets the new values with the old spot function.
    text += "currentscreen exch pop exch pop setscreen\r\n";
    return write(text);
}

uint16_t PSLIB::writeProcset(int32_t n)
{
    if (n < 0 || n >= kProcsetCount) return kStatusBadProcset;
    // Number 2 stands for writing procset 0 once more. It skips the check below that otherwise
    // keeps a procset from being written twice.
    const int32_t row = n == 2 ? 0 : n;
    if (n != 2 && (m_writtenProcsets & (1u << n)) != 0) return 0;
    const ProcsetRow& procset = kProcsets[row];
    // The text ends in a slash, the name and a blank, so the procset body that follows becomes the
    // value of that name.
    std::string text = "%%BeginResource: procset ";
    text += procset.name;
    text += ' ';
    text += procset.version;
    text += ' ';
    text += procset.revision;
    text += "\r\n/";
    text += procset.name;
    text += ' ';
    if (const uint16_t status = write(text); status != 0) return status;
    if (const uint16_t status = write(row == 0 ? PSProcsets::standardProc() : PSProcsets::compatibilityProc());
        status != 0)
        return status;
    // Marked by row and not by n, so a repeat through number 2 counts as procset 0 in the trailer.
    // If the body could not be written, the bit stays clear.
    m_writtenProcsets |= 1u << row;
    return write("%%EndResource\r\n");
}

uint16_t PSLIB::procsetName(int32_t n, std::string& name) const
{
    // Cleared before the range check, so that a failing call does not leave an earlier name
    // behind.
    name.clear();
    if (n < 0 || n >= kProcsetCount) return kStatusBadProcset;
    name = kProcsets[n].name;
    return 0;
}

// Puts a procset's dictionary on the printer's dictionary stack, writing the procset first if the
// job does not have it yet. Opening one that is already open does nothing.
uint16_t PSLIB::beginProcsetDict(int32_t n)
{
    if (n < 0 || n > 1) return kStatusBadProcset;
    if (const uint16_t status = writeProcset(n); status != 0) return status;
    if ((m_openProcsetDicts & (1u << n)) != 0) return 0;
    std::string text(kProcsets[n].name);
    text += " begin\r\n";
    if (const uint16_t status = write(text); status != 0) return status;
    m_openProcsetDicts |= 1u << n;
    // Records the order of opening, which endProcsetDict() needs. The size check keeps the record
    // from running past its array.
    if (m_procsetDictDepth < static_cast<int32_t>(m_procsetDictStack.size()))
        m_procsetDictStack[static_cast<size_t>(m_procsetDictDepth++)] = n;
    return 0;
}

// The operator end takes off whichever dictionary is on top, so it is written only if procset n is
// the one opened last. A dictionary that is not open, or is covered by another, is left as it is
// with status 0.
uint16_t PSLIB::endProcsetDict(int32_t n)
{
    if (n < 0 || n > 1) return kStatusBadProcset;
    if ((m_openProcsetDicts & (1u << n)) == 0 || m_procsetDictDepth == 0 ||
        m_procsetDictStack[static_cast<size_t>(m_procsetDictDepth - 1)] != n)
        return 0;
    if (const uint16_t status = write("end\r\n"); status != 0) return status;
    m_openProcsetDicts &= ~(1u << n);
    --m_procsetDictDepth;
    return 0;
}

uint16_t PSLIB::beginPage()
{
    // Counted before anything is written, so the page comment here, the message in endPage() and
    // the total in the trailer all use the same number.
    ++m_pageCount;
    std::string text =
        "%%Page: " + std::to_string(m_pageCount) + " " + std::to_string(m_pageCount) + "\r\n%%BeginPageSetup\r\n";
    if (const uint16_t status = write(text); status != 0) return status;
    // This has to come before gsave: setpagedevice sets up the graphics state afresh and would
    // undo the colour lines, transfer function and drawing state written below.
    if (m_pageDevicePending != 0) {
        if (const uint16_t status = writePageDevice(); status != 0) return status;
    }
    text = "gsave\r\n";
    if (m_colorSmartSet != 0)
        for (const std::string& line : m_colorSmartLines)
            text += line + "\r\n";
    // The transfer function turns each level v into 1 - v. erasepage then paints the empty page
    // through it, so that the background is inverted as well.
    if (m_negative != 0) text += "{1 exch sub} settransfer erasepage\r\n";
    text += kPageStartState;
    text += "/MOVE 1 def\r\n%%EndPageSetup\r\n";
    return write(text);
}

// The graphics state saved at the page setup is taken again and saved again
// for the next page on the sheet; what the setup set after saving it is set
// again, without erasing the sheet.
uint16_t PSLIB::beginCell()
{
    std::string text = "grestore\r\ngsave\r\n";
    if (m_colorSmartSet != 0)
        for (const std::string& line : m_colorSmartLines)
            text += line + "\r\n";
    if (m_negative != 0) text += "{1 exch sub} settransfer\r\n";
    text += kPageStartState;
    text += "/MOVE 1 def\r\n";
    return write(text);
}

uint16_t PSLIB::endPage()
{
    // The grestore matches the gsave of beginPage(); beginCell() keeps the pair balanced, as it
    // writes one of each. The string and = send the page number to the printer's output channel,
    // not to the paper.
    return write("AS\r\ngrestore\r\n(%%[Page: " + std::to_string(m_pageCount) + "]%%) =\r\n%%PageTrailer\r\n");
}

uint16_t PSLIB::writeTrailer(int32_t ctrlD)
{
    std::string text = "%%Trailer\r\n"
                       "%%BoundingBox: TBD - Max of all pages\r\n"
                       "%%DocumentNeededResources:\r\n"
                       "%%DocumentSuppliedResources:\r\n";
    if (m_errorHandler != 0) text += "%%+ file KV_PS_ErrorHandler 1.0 0\r\n";
    // Walks the written bits, so a procset that was never sent is not listed as supplied.
    for (int32_t n = 0; n < kProcsetCount; ++n) {
        if ((m_writtenProcsets & (1u << n)) == 0) continue;
        text += "%%+ procset ";
        text += kProcsets[n].name;
        text += ' ';
        text += kProcsets[n].version;
        text += ' ';
        text += kProcsets[n].revision;
        text += "\r\n";
    }
    if (const uint16_t status = write(text); status != 0) return status;
    if (const uint16_t status = endProcsetDict(0); status != 0) return status;
    if (const uint16_t status = endProcsetDict(1); status != 0) return status;
    // Gives the page total that the header put off with (atend).
    text = "%%Pages: " + std::to_string(m_pageCount) + "\r\n(%%[LastPage]%%) =\r\n%%EOF\r\n";
    if (ctrlD != 0) text += '\x04';
    // The last text stays in the buffer, so a flush() must follow to complete the job.
    return write(text);
}

// Writes the pending settings as one setpagedevice dictionary and clears their marks. The block
// runs in a stopped context between a mark and cleartomark, so a printer that rejects a key does
// not abort the job.
uint16_t PSLIB::writePageDevice()
{
    m_pageDevicePending = 0;
    std::string text = "[{\r\n<<";
    const auto line = [&](const std::string& item) { text += item + "\r\n"; };
    // Keys come out in the order of the Item values, not in the order the setters were called.
    for (uint8_t n = 0; n < eItem_Count; ++n) {
        const auto item = static_cast<Item>(n);
        if (!isPending(item)) continue;
        // Cleared as the item is taken, so it is written once and stays away from later blocks
        // until its setter marks it again.
        m_pendingItems &= ~(1u << n);
        switch (item) {
        case eItem_DeferredMediaSelection:
            line(std::string("/DeferredMediaSelection ") + trueFalse(m_deferredMediaSelection != 0));
            break;
        case eItem_HWResolution:
            line("/HWResolution [" + std::to_string(m_hwResolution[0]) + " " + std::to_string(m_hwResolution[1]) + "]");
            break;
        case eItem_PreRenderingEnhance:
            // Only values above 1 turn this on; 0 and 1 both give false.
            line(std::string("/PreRenderingEnhance ") + trueFalse(m_preRenderingEnhance > 1));
            break;
        case eItem_PageSize:
            line("/PageSize [" + std::to_string(m_pageSize[0]) + " " + std::to_string(m_pageSize[1]) +
                "] /ImagingBBox null");
            break;
        case eItem_MediaType:
            // With no name the key is set to null. Otherwise the text is escaped, since a
            // parenthesis in a media name would end the string early.
            line("/MediaType " + (m_mediaType.empty() ? std::string("null") : stringLiteral(m_mediaType)));
            break;
        case eItem_ManualFeed:
            line(std::string("/ManualFeed ") + trueFalse(m_manualFeed == 1));
            break;
        case eItem_MediaPosition:
            line("/MediaPosition " + std::to_string(m_mediaPosition));
            break;
        case eItem_OutputBin:
            break;
        case eItem_NumCopies:
            line("/NumCopies " + std::to_string(m_numCopies));
            break;
        case eItem_Collate:
            line(std::string("/Collate ") + trueFalse(m_collate == 1));
            break;
        case eItem_Duplex: {
            // Duplex value 1 normally gives /Tumble true and value 2 /Tumble false. Orientations 1
            // and 3 are handled apart.
            const bool turned = m_orientation == 1 || m_orientation == 3;
            if (m_duplex == 1) {
                // The printer runs this test while it builds the dictionary: whichever branch is
                // taken leaves its keys and values between << and >>. It depends on the printer
                // and so cannot be decided here. m_tumbleInverted has no part in this case.
                if (turned)
                    line("userdict /FieryXJdict known {/Duplex true /Tumble false}{/Duplex true /Tumble true} ifelse");
                else
                    line(std::string("/Duplex true /Tumble ") + trueFalse(m_tumbleInverted == 0));
            } else if (m_duplex == 2) {
                // Here m_tumbleInverted counts only in a turned orientation, where it replaces the
                // test in the printer with a plain /Tumble false.
                if (turned && m_tumbleInverted == 0)
                    line("userdict /FieryXJdict known {/Duplex true /Tumble true}{/Duplex true /Tumble false} ifelse");
                else
                    line("/Duplex true /Tumble false");
            } else {
                // Any value other than 1 or 2 means one-sided, and then no /Tumble is written.
                line("/Duplex false");
            }
            break;
        }
        case eItem_PostRenderingEnhance:
            line(std::string("/PostRenderingEnhance ") + trueFalse(m_postRenderingEnhance != 0));
            break;
        case eItem_EconoMode:
            line(std::string("/EconoMode ") + trueFalse(m_econoMode == 1));
            break;
        case eItem_ExtendedPrintArea:
            line(std::string("/ExtendedPrintArea ") + trueFalse(m_extendedPrintArea == 1));
            break;
        case eItem_Count:
            break;
        }
    }
    text += ">> setpagedevice\r\n} stopped cleartomark\r\n";
    return write(text);
}

// ---- Settings ----

void PSLIB::markPending(Item item)
{
    // One bit for each item, so the number of items must not exceed the width of m_pendingItems.
    m_pendingItems |= 1u << item;
    m_pageDevicePending = 1;
}

void PSLIB::setErrorHandler(int32_t value)
{
    m_errorHandler = value;
    m_levelCheckPending = 1;
    // Asks for a device block even when no item is pending. The level check in the header ends
    // without a line end, and the bracket that opens the block separates it from what follows.
    m_pageDevicePending = 1;
}

void PSLIB::setInstallRendering(int32_t value)
{
    // Value 0 is stored and marked as well, and writeHeader() then writes no rendering setup for
    // it.
    m_installRendering = value;
    m_installRenderingPending = 1;
}

void PSLIB::setSetupLine1(std::string_view text)
{
    m_setupLine1 = text;
    // A flag of its own, so that an empty text still gives its line in the setup.
    m_setupLine1Set = 1;
}

void PSLIB::setSetupLine2(std::string_view text)
{
    m_setupLine2 = text;
    m_setupLine2Set = 1;
}

void PSLIB::setColorSmart(const std::array<std::string, 6>& lines)
{
    // The six lines are written at each page start and again in beginCell(), because the grestore
    // there drops what they set.
    m_colorSmartLines = lines;
    m_colorSmartSet = 1;
}

void PSLIB::setOrientation(uint8_t code)
{
    // An unchanged code causes no new device block. The stored size is not reordered here:
    // setPageSize() orders it by the orientation in force at that moment, so the orientation has
    // to be set first.
    if (code == m_orientation) return;
    m_orientation = code;
    markPending(eItem_PageSize);
}

void PSLIB::setPageSize(int16_t a, int16_t b)
{
    const bool turned = m_orientation == 1 || m_orientation == 3;
    const int16_t smaller = std::min(a, b);
    const int16_t larger = std::max(a, b);
    // The caller's order does not count: 792 and 612 are stored as 612 by 792 in orientations 0
    // and 2, and as 792 by 612 in 1 and 3.
    const std::array<int16_t, 2> ordered =
        turned ? std::array<int16_t, 2> {larger, smaller} : std::array<int16_t, 2> {smaller, larger};
    // Compared after ordering, so the same sheet given the other way round is not written again.
    if (ordered == m_pageSize) return;
    m_pageSize = ordered;
    markPending(eItem_PageSize);
}

void PSLIB::setMediaPosition(int16_t position)
{
    m_mediaPosition = position;
    // The values 254 and 255 are kept but do not ask for a /MediaPosition key.
    if (position != 254 && position != 255) markPending(eItem_MediaPosition);
}

void PSLIB::setNumCopies(int16_t copies)
{
    // Zero and negative counts are ignored and the earlier count stays in force.
    if (copies <= 0) return;
    m_numCopies = copies;
    markPending(eItem_NumCopies);
}

// This setter and those after it mark their item even when the value is the same as before, so a
// repeated call writes the key again in the next block.
void PSLIB::setDeferredMediaSelection(int32_t value)
{
    m_deferredMediaSelection = value;
    markPending(eItem_DeferredMediaSelection);
}

void PSLIB::setHWResolution(int16_t x, int16_t y)
{
    // resetMatrix() also scales by this resolution, so the two must match: set it before the
    // page's matrix is written.
    m_hwResolution = {x, y};
    markPending(eItem_HWResolution);
}

void PSLIB::setPreRenderingEnhance(int16_t value)
{
    m_preRenderingEnhance = value;
    markPending(eItem_PreRenderingEnhance);
}

void PSLIB::setMediaType(std::string_view text)
{
    // Stored as given; writePageDevice() does the escaping.
    m_mediaType = text;
    markPending(eItem_MediaType);
}

void PSLIB::setManualFeed(int32_t value)
{
    m_manualFeed = value;
    markPending(eItem_ManualFeed);
}

void PSLIB::setOutputBin(int16_t bin, int16_t value)
{
    m_outputBin = {bin, value};
    markPending(eItem_OutputBin);
}

void PSLIB::setCollate(int32_t value)
{
    m_collate = value;
    markPending(eItem_Collate);
}

void PSLIB::setDuplex(int16_t value)
{
    // Only the value is kept. The /Tumble key that goes with it is worked out when the block is
    // written, from the orientation at that time.
    m_duplex = value;
    markPending(eItem_Duplex);
}

void PSLIB::setPostRenderingEnhance(int16_t value)
{
    m_postRenderingEnhance = value;
    markPending(eItem_PostRenderingEnhance);
}

void PSLIB::setEconoMode(int16_t value)
{
    m_econoMode = value;
    markPending(eItem_EconoMode);
}

void PSLIB::setExtendedPrintArea(int32_t value)
{
    m_extendedPrintArea = value;
    markPending(eItem_ExtendedPrintArea);
}

// ---- Drawing: figures, paths and clips ----

uint16_t PSLIB::beginFigure() { return writeOperator("O"); }

uint16_t PSLIB::paintFigure() { return writeOperator("P"); }

uint16_t PSLIB::closePath() { return writeOperator("N"); }

uint16_t PSLIB::moveTo(int16_t x, int16_t y)
{
    if (const uint16_t status = writeIntegers({x, y}); status != 0) return status;
    return writeOperator("Q");
}

// Writes only the number of points and the operator; the coordinates are not written here.
uint16_t PSLIB::lineToCount(int32_t n)
{
    if (const uint16_t status = writeInteger(n); status != 0) return status;
    if (const uint16_t status = writeRegister("c"); status != 0) return status;
    return writeOperator("M");
}

uint16_t PSLIB::curveToCount(int32_t n)
{
    if (const uint16_t status = writeInteger(n); status != 0) return status;
    if (const uint16_t status = writeRegister("c"); status != 0) return status;
    return writeOperator("BZ");
}

uint16_t PSLIB::arc(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX, int16_t startY,
    int16_t endX, int16_t endY, int32_t direction)
{
    // The direction goes first, into a register of its own. After it come the start and end points
    // and then the box, which is not the order of the parameters.
    if (const uint16_t status = writeInteger(direction); status != 0) return status;
    if (const uint16_t status = writeRegister("a"); status != 0) return status;
    if (const uint16_t status = writeIntegers({startX, startY, endX, endY, left, top, right, bottom}); status != 0)
        return status;
    if (const uint16_t status = writeRegister("b"); status != 0) return status;
    return writeOperator("A");
}

uint16_t PSLIB::chord(
    int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    // As in arc(), the two points come before the box; there is no direction. pie() writes the
    // same operands and differs only in its operator.
    if (const uint16_t status = writeIntegers({x1, y1, x2, y2, left, top, right, bottom}); status != 0) return status;
    if (const uint16_t status = writeRegister("b"); status != 0) return status;
    return writeOperator("C");
}

uint16_t PSLIB::pie(
    int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    if (const uint16_t status = writeIntegers({x1, y1, x2, y2, left, top, right, bottom}); status != 0) return status;
    if (const uint16_t status = writeRegister("b"); status != 0) return status;
    return writeOperator("AA");
}

uint16_t PSLIB::ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    if (const uint16_t status = writeIntegers({left, top, right, bottom}); status != 0) return status;
    if (const uint16_t status = writeRegister("b"); status != 0) return status;
    return writeOperator("D");
}

uint16_t PSLIB::roundRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t width, int16_t height)
{
    // Two groups with a register each: first the box, then the width and height of the corners.
    if (const uint16_t status = writeIntegers({left, top, right, bottom}); status != 0) return status;
    if (const uint16_t status = writeRegister("b"); status != 0) return status;
    if (const uint16_t status = writeIntegers({width, height}); status != 0) return status;
    if (const uint16_t status = writeRegister("d"); status != 0) return status;
    return writeOperator("AB");
}

uint16_t PSLIB::rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t paint)
{
    // The box goes out as width, height and corner: 10, 20, 110, 70 gives 100 50 10 20. The
    // subtraction is done in int, so a span from -32768 to 32767 gives 65535 without wrapping.
    // Swapped edges are not put in order and give a negative size.
    if (const uint16_t status = writeIntegers({right - left, bottom - top, left, top}); status != 0) return status;
    return writeOperator(paint != 0 ? "B" : "BP");
}

uint16_t PSLIB::scanLines(int16_t y, int16_t x, int32_t count)
{
    // Here the operator comes before its numbers, unlike in the other drawing methods. They follow
    // as x, y and count, although y is the first parameter.
    if (const uint16_t status = writeOperator("S"); status != 0) return status;
    // The count is cut to 16 bits, so 65537 would be written as 1.
    return writeIntegers({x, y, static_cast<uint16_t>(count)});
}

uint16_t PSLIB::scanLineMark()
{
    const uint8_t mark = 0;
    // The zero byte needs no quoting in a tagged binary job, as it is not one of the reserved
    // bytes.
    if (const uint16_t status = writeData(&mark, 1); status != 0) return status;
    return write(kCrLf);
}

uint16_t PSLIB::setClipRule(int32_t rule)
{
    if (const uint16_t status = writeInteger(rule); status != 0) return status;
    return writeOperator("U");
}

uint16_t PSLIB::clip(int32_t region)
{
    if (const uint16_t status = writeInteger(region); status != 0) return status;
    if (const uint16_t status = writeRegister("e"); status != 0) return status;
    return writeOperator("AG");
}

uint16_t PSLIB::clipRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t region)
{
    // The region comes first, through its register, and the box follows in the same width, height
    // and corner form as in rectangle().
    if (const uint16_t status = writeInteger(region); status != 0) return status;
    if (const uint16_t status = writeRegister("e"); status != 0) return status;
    if (const uint16_t status = writeIntegers({right - left, bottom - top, left, top}); status != 0) return status;
    return writeOperator("CB");
}

uint16_t PSLIB::initClip() { return writeOperator("Y"); }

uint16_t PSLIB::setFillRule(int32_t rule)
{
    if (const uint16_t status = writeInteger(rule); status != 0) return status;
    return writeOperator("T");
}

// ---- Drawing: paints, lines and transformations ----

uint16_t PSLIB::setColorSpace(int32_t space)
{
    if (const uint16_t status = writeInteger(space); status != 0) return status;
    return writeOperator("AK");
}

uint16_t PSLIB::setIndexedColorSpace(int32_t space, int32_t bits, const uint8_t* palette, int32_t length)
{
    if (const uint16_t status = writeIntegers({space, bits}); status != 0) return status;
    // The palette becomes one hexadecimal string without line breaks: the bytes FF 80 give <FF80>.
    // A length of zero gives an empty string, <>.
    std::string text = "<";
    for (int32_t i = 0; i < length; ++i) {
        text += kHexDigits[palette[i] >> 4];
        text += kHexDigits[palette[i] & 15];
    }
    text += ">";
    if (const uint16_t status = write(text); status != 0) return status;
    return writeOperator("AL");
}

uint16_t PSLIB::setBrushGray(uint8_t level)
{
    if (const uint16_t status = writeInteger(level); status != 0) return status;
    return writeOperator("F");
}

uint16_t PSLIB::noBrush() { return writeOperator("E"); }

uint16_t PSLIB::setBrushPattern() { return writeOperator("G"); }

uint16_t PSLIB::setBrushRgb(uint8_t red, uint8_t green, uint8_t blue)
{
    // The components are written as decimal numbers from 0 to 255, not as fractions of 1.
    if (const uint16_t status = writeIntegers({red, green, blue}); status != 0) return status;
    return writeOperator("H");
}

uint16_t PSLIB::setPenGray(uint8_t level)
{
    if (const uint16_t status = writeInteger(level); status != 0) return status;
    return writeOperator("J");
}

uint16_t PSLIB::noPen() { return writeOperator("I"); }

uint16_t PSLIB::setPenPattern(int32_t pattern)
{
    if (const uint16_t status = writeInteger(pattern); status != 0) return status;
    return writeOperator("K");
}

uint16_t PSLIB::setPenRgb(uint8_t red, uint8_t green, uint8_t blue)
{
    if (const uint16_t status = writeIntegers({red, green, blue}); status != 0) return status;
    return writeOperator("L");
}

uint16_t PSLIB::setLineWidth(int32_t width)
{
    if (const uint16_t status = writeInteger(width); status != 0) return status;
    return writeOperator("V");
}

uint16_t PSLIB::setLineCap(int32_t cap)
{
    if (const uint16_t status = writeInteger(cap); status != 0) return status;
    return writeOperator("AH");
}

uint16_t PSLIB::setLineJoin(int32_t join)
{
    if (const uint16_t status = writeInteger(join); status != 0) return status;
    return writeOperator("AI");
}

uint16_t PSLIB::setMiterLimit(int32_t limit)
{
    if (const uint16_t status = writeInteger(limit); status != 0) return status;
    return writeOperator("AJ");
}

uint16_t PSLIB::setDash(const int16_t* entries, int32_t count, int32_t /*offset*/)
{
    if (const uint16_t status = write("["); status != 0) return status;
    // A null pointer or a count of zero leaves the brackets empty, so the operator still gets its
    // array.
    for (int32_t i = 0; entries != nullptr && i < count; ++i)
        if (const uint16_t status = writeInteger(entries[i]); status != 0) return status;
    if (const uint16_t status = write("]"); status != 0) return status;
    return writeOperator("W");
}

uint16_t PSLIB::translate(int32_t x, int32_t y)
{
    if (const uint16_t status = writeIntegers({x, y}); status != 0) return status;
    return writeOperator("AE");
}

uint16_t PSLIB::rotate(float angle)
{
    if (const uint16_t status = writeReal(angle); status != 0) return status;
    return writeOperator("AD");
}

uint16_t PSLIB::scale(float sx, float sy)
{
    // Both factors go through writeReal(), so they have at most four decimals.
    if (const uint16_t status = writeReal(sx); status != 0) return status;
    if (const uint16_t status = writeReal(sy); status != 0) return status;
    return writeOperator("AC");
}

// A resolution of 0 would have no factor: the page is then left in points.
uint16_t PSLIB::resetMatrix()
{
    // The steps below build on one another and their order matters: each one works in the
    // coordinates left by those before it, from mirror to translation, rotation and scale.
    if (const uint16_t status = writeOperator("AF"); status != 0) return status;
    if (m_mirror != 0) {
        // Maps x to width - x: on a page 612 points wide, 100 becomes 512. It comes first, so the
        // finished page is mirrored whatever the orientation.
        if (const uint16_t status = write("[-1 0 0 1 " + std::to_string(m_pageSize[0]) + " 0] concat\r\n"); status != 0)
            return status;
    }
    // Normally the origin moves to the top left corner, and the negative y factor makes y run down
    // the page. For orientations 2 and 3 it moves to the bottom right corner, and with the half
    // turn x runs to the left and y upwards, which is the same layout seen upside down. The page
    // size must be set before this.
    const bool upsideDown = m_orientation == 2 || m_orientation == 3;
    const int32_t offsetX = upsideDown ? m_pageSize[0] : 0;
    const int32_t offsetY = upsideDown ? 0 : m_pageSize[1];
    const float angle = upsideDown ? 180.0f : 0.0f;
    const float factorX = m_hwResolution[0] != 0 ? 72.0f / static_cast<float>(m_hwResolution[0]) : 0.0f;
    const float factorY = m_hwResolution[1] != 0 ? -72.0f / static_cast<float>(m_hwResolution[1]) : 0.0f;
    if (offsetX != 0 || offsetY != 0) {
        if (const uint16_t status = translate(offsetX, offsetY); status != 0) return status;
    }
    if (angle != 0.0f) {
        if (const uint16_t status = rotate(angle); status != 0) return status;
    }
    if (factorX != 0.0f || factorY != 0.0f) return scale(factorX, factorY);
    return 0;
}

uint16_t PSLIB::setRop(uint16_t code)
{
    // Only the low byte is sent: 0x1CC gives 204, the operation each page starts with.
    if (const uint16_t status = writeInteger(code & 0xFF); status != 0) return status;
    return writeOperator("R3");
}

uint16_t PSLIB::setTransparency(int32_t flag)
{
    if (const uint16_t status = writeInteger(flag); status != 0) return status;
    return writeOperator("Z");
}

// Ends in a bare CR, which PostScript accepts as white space like any line end. The same goes for
// grestore().
uint16_t PSLIB::gsave() { return write("gsave\r"); }

uint16_t PSLIB::grestore() { return write("grestore\r"); }

// endPage() writes this operator itself, ahead of its grestore.
uint16_t PSLIB::showPage() { return writeOperator("AS"); }

// ---- Images and patterns ----

int32_t PSLIB::decoderNumber() const
{
    // Tells the printer how the data is coded: 0 binary, 1 hexadecimal, 2 ASCII85. Tagged binary
    // wins over ASCII85 here just as in beginImageData(), writeImageData() and endImageData(), and
    // these must stay in step or the printer would decode with the wrong filter.
    if (m_taggedBinary != 0) return 0;
    return m_ascii85 != 0 ? 2 : 1;
}

uint16_t PSLIB::beginImage(int32_t mapping, int32_t bits, int32_t sourceWidth, int32_t sourceHeight,
    int32_t destinationWidth, int32_t destinationHeight)
{
    // Each value is followed by the register that takes it, and the operator comes last, once all
    // of them are set.
    if (const uint16_t status = writeInteger(mapping); status != 0) return status;
    if (const uint16_t status = writeRegister("h"); status != 0) return status;
    if (const uint16_t status = writeInteger(bits); status != 0) return status;
    if (const uint16_t status = writeRegister("i"); status != 0) return status;
    if (const uint16_t status = writeInteger(sourceWidth); status != 0) return status;
    if (const uint16_t status = writeRegister("j"); status != 0) return status;
    if (const uint16_t status = writeInteger(sourceHeight); status != 0) return status;
    if (const uint16_t status = writeRegister("k"); status != 0) return status;
    if (const uint16_t status = writeIntegers({destinationWidth, destinationHeight}); status != 0) return status;
    if (const uint16_t status = writeRegister("g"); status != 0) return status;
    return writeOperator("AP");
}

uint16_t PSLIB::beginPatternImage(int32_t mapping, int32_t bits, int32_t sourceWidth, int32_t sourceHeight,
    int32_t destinationWidth, int32_t destinationHeight, int32_t transparent)
{
    if (const uint16_t status = writeInteger(mapping); status != 0) return status;
    if (const uint16_t status = writeRegister("h"); status != 0) return status;
    if (const uint16_t status = writeInteger(bits); status != 0) return status;
    if (const uint16_t status = writeRegister("i"); status != 0) return status;
    // The one value beginImage() does not have; the rest is written in the same way and order.
    if (const uint16_t status = writeInteger(transparent); status != 0) return status;
    if (const uint16_t status = writeRegister("m"); status != 0) return status;
    if (const uint16_t status = writeInteger(sourceWidth); status != 0) return status;
    if (const uint16_t status = writeRegister("j"); status != 0) return status;
    if (const uint16_t status = writeInteger(sourceHeight); status != 0) return status;
    if (const uint16_t status = writeRegister("k"); status != 0) return status;
    if (const uint16_t status = writeIntegers({destinationWidth, destinationHeight}); status != 0) return status;
    if (const uint16_t status = writeRegister("g"); status != 0) return status;
    return writeOperator("AM");
}

uint16_t PSLIB::imageBlockHeader(int32_t startLine, int32_t rows, int32_t compression)
{
    if (const uint16_t status = writeIntegers({startLine, rows, compression, decoderNumber()}); status != 0)
        return status;
    if (const uint16_t status = writeOperator("AQ"); status != 0) return status;
    // m_dataLength must already hold the length for this block when the header is written.
    if (const uint16_t status = writeInteger(m_dataLength); status != 0) return status;
    // In a tagged binary job the line has to end here, because beginImageData() writes nothing in
    // that mode and the data follows directly. In the text modes it supplies the line end itself.
    return m_taggedBinary != 0 ? write("l\r\n") : writeRegister("l");
}

uint16_t PSLIB::patternBlockHeader(int32_t startLine, int32_t rows, int32_t compression)
{
    if (const uint16_t status = writeIntegers({startLine, rows, compression, decoderNumber()}); status != 0)
        return status;
    if (const uint16_t status = writeOperator("AN"); status != 0) return status;
    if (const uint16_t status = writeInteger(m_dataLength); status != 0) return status;
    return writeRegister("l");
}

uint16_t PSLIB::endImage() { return writeOperator("AR"); }

uint16_t PSLIB::endPatternImage() { return writeOperator("AO"); }

uint16_t PSLIB::beginImageData(int32_t /*compression*/, int32_t opener)
{
    if (m_taggedBinary != 0) return 0;
    if (const uint16_t status = write(kCrLf); status != 0) return status;
    // Without an opener only the line end is written, so the caller decides which piece of the
    // data begins the string.
    if (opener == 0) return 0;
    return write(m_ascii85 != 0 ? "<~" : "<");
}

// Codes one piece of image data in the mode decoderNumber() announced. Hexadecimal digits go out
// without line breaks and without touching the column writeHex() keeps.
uint16_t PSLIB::writeImageData(const uint8_t* bytes, int32_t count)
{
    if (m_taggedBinary != 0) return writeQuoted(bytes, count);
    if (m_ascii85 != 0) return writeAscii85(bytes, count);
    std::string text;
    // A negative count is taken as 0 here; converted directly it would ask for an enormous size.
    text.reserve(static_cast<size_t>(std::max(count, 0)) * 2);
    for (int32_t i = 0; i < count; ++i) {
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 15];
    }
    return write(text);
}

// Ends a piece of image data. With close 0 only a line end is written, and ASCII85 bytes still
// held wait for the next piece.
uint16_t PSLIB::endImageData(int32_t compression, int32_t close)
{
    if (close != 0) {
        if (m_taggedBinary != 0) {
            if (compression == 1) {
                // The end mark is written unquoted, which is correct as 0x80 is not a reserved
                // byte. Only run-length data has such a mark.
                if (const uint16_t status = writeData(&kRunLengthEnd, 1); status != 0) return status;
            }
        } else if (m_ascii85 != 0) {
            // The held bytes must come out before the ~> mark, since the decoder stops reading
            // there.
            if (const uint16_t status = closeAscii85(); status != 0) return status;
            if (const uint16_t status = write("~>"); status != 0) return status;
        } else {
            if (const uint16_t status = write(">"); status != 0) return status;
        }
    }
    return write(kCrLf);
}

namespace {

// The five base-85 digits of a group, most significant first.
void ascii85Digits(uint32_t tuple, char out[5])
{
    // The remainders come out least significant first, so the array is filled from its end. A
    // value of 1 gives four exclamation marks, each standing for 0, and then a double quote for 1.
    for (int i = 4; i >= 0; --i) {
        out[i] = static_cast<char>('!' + tuple % 85);
        tuple /= 85;
    }
}

}  // namespace

// Codes four bytes at a time into five characters. One to three bytes left over stay in m_a85Tuple
// and m_a85Count for the next call, so the data may be divided anywhere; closeAscii85() must
// follow the last piece.
uint16_t PSLIB::writeAscii85(const uint8_t* bytes, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        m_a85Tuple = (m_a85Tuple << 8) | bytes[i];
        if (++m_a85Count < 4) continue;
        // A full group of zeros has the short form z. closeAscii85() must not use it, as it stands
        // for four whole bytes.
        if (m_a85Tuple == 0) {
            text += 'z';
        } else {
            char digits[5];
            ascii85Digits(m_a85Tuple, digits);
            text.append(digits, 5);
        }
        m_a85Count = 0;
        m_a85Tuple = 0;
        // Tested after whole groups, so a break never falls inside one: 13 groups of five
        // characters make 65. The text starts empty in each call, so the line length is not
        // carried over.
        if (text.size() >= kAscii85Line) {
            text += kCrLf;
            if (const uint16_t status = write(text); status != 0) return status;
            text.clear();
        }
    }
    return write(text);
}

uint16_t PSLIB::closeAscii85()
{
    // Nothing held means nothing to write. The return also keeps the shift below under 32 bits,
    // which would be undefined.
    if (m_a85Count == 0) return 0;
    const uint32_t held = m_a85Count;
    // The held bytes move to the top and zeros fill the rest: the single byte FF becomes FF000000.
    const uint32_t tuple = m_a85Tuple << (8 * (4 - held));
    m_a85Count = 0;
    m_a85Tuple = 0;
    char digits[5];
    ascii85Digits(tuple, digits);
    // One character more than the bytes held is enough to restore them: the single byte FF gives
    // rr, and a single zero byte two exclamation marks.
    return write(std::string_view(digits, held + 1));
}

// ---- Fonts and text ----

uint16_t PSLIB::selectFont(
    std::string_view name, float size, float shear, float skew, float xScale, float yScale, float rotation)
{
    // A size that is not positive, or a scale of exactly zero, is replaced by 0.01 so that the
    // font matrix can still be inverted. Negative scales are kept and mirror the text.
    const float s = size > 0.0f ? size : 0.01f;
    const float sx = xScale != 0.0f ? xScale : 0.01f;
    const float sy = yScale != 0.0f ? yScale : 0.01f;
    const float a = s * sx;
    const float b = s * sy;
    if (const uint16_t status = write("[ "); status != 0) return status;
    // Size 12 with scales of 1 and no shear or skew gives the matrix 12 0 0 -12 0 0; the minus
    // sign sets the glyphs upright where y runs down the page. A number formatReal() refuses ends
    // the call with the array still open in the output.
    for (const float value : {a, skew, a * shear, -b})
        if (const uint16_t status = formatReal(value); status != 0) return status;
    if (const uint16_t status = write(" 0 0 ] "); status != 0) return status;
    if (const uint16_t status = formatReal(-rotation); status != 0) return status;
    if (const uint16_t status = write(" "); status != 0) return status;
    // The name goes out as given, so any leading slash must be part of it.
    if (const uint16_t status = write(name); status != 0) return status;
    return write(" DF ");
}

uint16_t PSLIB::showText(const uint16_t* codes, int32_t count, int32_t codeWidth, const int16_t* xAdvances,
    const int16_t* yAdvances, uint16_t bold)
{
    // The text goes together in one piece of room enough for its longest
    // spelling: four digits and a line end a code, seven characters an
    // advance, and the operator with the bold stroke.
    const auto n = static_cast<size_t>(std::max(count, 0));
    // Seven characters are enough for an advance such as -32768 and its blank. Each code thus
    // needs at most 20 bytes: 200 codes make 4080 and use the local array, 201 make 4100 and take
    // memory from the heap. Anything added to the spelling below must be added here too, as the
    // writes are not checked against the end.
    const size_t room = n * (4 + 2 + 2 * 7) + 80;
    char local[4096];
    std::unique_ptr<char[]> held;
    char* const text = room <= sizeof local ? local : (held.reset(new char[room]), held.get());
    char* at = text;
    const auto put = [&at](std::string_view part) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    };
    const auto putNumber = [&at](long value) {
        at = std::to_chars(at, at + 24, value).ptr;
        *at++ = ' ';
    };
    if (codeWidth == 2) {
        *at++ = '<';
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t code = codes[i];
            *at++ = kHexDigits[(code >> 12) & 15];
            *at++ = kHexDigits[(code >> 8) & 15];
            *at++ = kHexDigits[(code >> 4) & 15];
            *at++ = kHexDigits[code & 15];
            // A break after every 19 codes, or 76 digits, but none after the last one.
            if ((i + 1) % 19 == 0 && i + 1 < count) put(kCrLf);
        }
        put("> ");
    } else {
        // One byte for each code: only the low eight bits are written, so 0x141 comes out as 41.
        put("\r\n<");
        for (int32_t i = 0; i < count; ++i) {
            *at++ = kHexDigits[(codes[i] >> 4) & 15];
            *at++ = kHexDigits[codes[i] & 15];
        }
        put("> ");
    }
    // A single code has no following glyph to place, so its advance is left out and the plain
    // operator is used.
    const bool advances = (xAdvances != nullptr || yAdvances != nullptr) && count > 1;
    if (advances) {
        *at++ = '[';
        // With both arrays the values alternate, x before y: x advances 10 and 12 with y advances
        // 0 and 0 give [10 0 12 0 ].
        for (int32_t i = 0; i < count; ++i) {
            if (xAdvances != nullptr) putNumber(xAdvances[i]);
            if (yAdvances != nullptr) putNumber(yAdvances[i]);
        }
        put("] ");
        putNumber(bold);
        *at++ = ' ';
        // The operator has to match the array just written, since it decides whether each code has
        // one number or two, and along which axis.
        if (xAdvances != nullptr && yAdvances != nullptr)
            put("XYS\r\n");
        else if (xAdvances != nullptr)
            put("XS\r\n");
        else
            put("YS\r\n");
    } else {
        *at++ = ' ';
        putNumber(bold);
        put(" SH\r\n");
    }
    // Sent as one piece, so write() keeps it together in one buffer whenever it fits.
    return write(std::string_view(text, static_cast<size_t>(at - text)));
}
