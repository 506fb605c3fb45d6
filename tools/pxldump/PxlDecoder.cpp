/*
 * Turns a PCL XL byte stream into text in one forward pass, one tag at a time. A value is held
 * until the attribute tag that names it, attributes collect until their operator tag, and the
 * operator is held in turn until its embedded data has ended, so PxlContent receives it complete.
 * Reader owns the position that each step advances, and offsets in faults are positions in the
 * same input. Faults are thrown as Failure and become an error result in decode.
 */
#include "tools/pxldump/PxlDecoder.h"

#include "tools/pxldump/PxlContent.h"
#include "tools/pxldump/PxlElements.h"
#include "tools/pxldump/PxlTables.h"

#include <bit>
#include <optional>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace pxldump {

namespace {

constexpr uint8_t kAttributeTag = 0xF8;
constexpr uint8_t kDataLongTag = 0xFA;
constexpr uint8_t kDataShortTag = 0xFB;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBeginPageOperator = 0x43;
constexpr uint8_t kVendorUniqueOperator = 0x46;
constexpr uint8_t kVUExtensionAttribute = 0x91;
constexpr uint8_t kVUDataLengthAttribute = 0x92;
constexpr uint32_t kVendorRawDataExtension = 0x6B761003;
// The hex escape ends at '%' because that is no hex digit; a digit or a letter A to F in its place
// would be taken into the escape.
constexpr std::string_view kUniversalExit = "\x1B%-12345X";
constexpr std::string_view kEnterLanguage = "ENTER LANGUAGE=PCLXL";
// Array elements printed before the listing elides the rest.
constexpr size_t kShownElements = 32;

// Value types by the low three bits of their tag.
struct ValueType {
    const char* name;
    // Size of one element in the stream, and the width passed to Reader::take.
    size_t bytes;
    bool isSigned;
    bool isReal;
};

// Indexed by the low three bits of the tag, so the order is fixed: 0xC1 has index 1 and is a
// uint16. Indexes 6 and 7 have no entry, and readValue rejects them before it looks here.
constexpr ValueType kValueTypes[6] = {
    {"ubyte", 1, false, false},
    {"uint16", 2, false, false},
    {"uint32", 4, false, false},
    {"sint16", 2, true, false},
    {"sint32", 4, true, false},
    {"real32", 4, false, true},
};

// `digits` is a minimum width filled with zeros, so hex(0x1B, 8) gives 0x0000001b. A larger value
// is not cut to fit it.
std::string hex(uint32_t value, int digits = 2)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// A cursor over bytes it borrows. Only take checks bounds itself: callers of peek and skip must
// test atEnd or left first, because left would wrap to a huge number once m_pos passed m_size.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }

    size_t pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    size_t left() const { return m_size - m_pos; }
    uint8_t peek() const { return m_data[m_pos]; }
    const uint8_t* here() const { return m_data + m_pos; }
    void skip(size_t n) { m_pos += n; }

    // A little-endian unsigned value of 1, 2 or 4 bytes.
    uint32_t take(size_t bytes, size_t elementStart, const char* what)
    {
        // The fault names the start of the whole element, not the byte where the input ran out, so
        // a box cut in its third part is reported at its tag.
        if (left() < bytes) throw Failure {elementStart, std::string("truncated ") + what};
        uint32_t value = 0;
        // The bytes 34 12 give 0x1234. The cast comes before the shift so that a top byte of 0x80
        // or more does not overflow a signed int.
        for (size_t i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += bytes;
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// `raw` holds the bits as read, zero-extended to 32, and only `type` says how to interpret them.
std::string formatScalar(const ValueType& type, uint32_t raw)
{
    char text[32];
    if (type.isReal) {
        std::snprintf(text, sizeof text, "%g", static_cast<double>(std::bit_cast<float>(raw)));
    } else if (type.isSigned) {
        // A sint16 has to be narrowed first: raw 0x0000FFFF becomes -1, where a direct cast to
        // int32_t would give 65535.
        const int32_t value = type.bytes == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
        std::snprintf(text, sizeof text, "%d", value);
    } else {
        std::snprintf(text, sizeof text, "%u", raw);
    }
    return text;
}

// Needs at least one byte left, which the loop in decodeStream ensures. It leaves the reader just
// past the value, with both the listing text and the raw numbers filled in.
Value readValue(Reader& in)
{
    const size_t start = in.pos();
    const uint8_t tag = in.peek();
    in.skip(1);
    // The tag splits into a shape and an element type: 0xD3 is group 0xD0 with index 3, a pair of
    // sint16.
    const uint8_t group = tag & 0xF8;
    const uint8_t typeIndex = tag & 0x07;
    // The caller lets in any tag from 0xC0 to 0xEF, so the gaps such as 0xD8 and 0xE8 are turned
    // away here.
    if (typeIndex > 5 || (group != 0xC0 && group != 0xC8 && group != 0xD0 && group != 0xE0))
        throw Failure {start, "unknown data type tag " + hex(tag)};
    const ValueType& type = kValueTypes[typeIndex];
    Value value;
    value.tag = tag;
    if (group == 0xC0) {
        value.numbers.push_back(in.take(type.bytes, start, type.name));
        value.text = std::string(type.name) + "(" + formatScalar(type, value.numbers[0]) + ")";
        return value;
    }
    if (group == 0xD0 || group == 0xE0) {
        const size_t parts = group == 0xD0 ? 2 : 4;
        value.text = std::string(type.name) + (group == 0xD0 ? "_xy(" : "_box(");
        for (size_t i = 0; i < parts; ++i) {
            if (i != 0) value.text += ",";
            value.numbers.push_back(in.take(type.bytes, start, group == 0xD0 ? "pair" : "box"));
            value.text += formatScalar(type, value.numbers.back());
        }
        value.text += ")";
        return value;
    }
    // Arrays: the element count is a tagged ubyte or uint16.
    if (in.atEnd()) throw Failure {start, "truncated array length"};
    const uint8_t lengthTag = in.peek();
    if (lengthTag != 0xC0 && lengthTag != 0xC1)
        throw Failure {in.pos(), "array length has data type tag " + hex(lengthTag) + ", not ubyte or uint16"};
    in.skip(1);
    const uint32_t count = in.take(lengthTag == 0xC0 ? 1 : 2, start, "array length");
    // Tested before the reserve, so a count the input cannot back allocates nothing. With 10 bytes
    // left, a uint32 array can have 2 elements and a count of 3 fails.
    if (in.left() / type.bytes < count) throw Failure {start, std::string("truncated ") + type.name + "_array"};
    value.text = std::string(type.name) + "_array(" + std::to_string(count) + ")[";
    value.numbers.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t raw = in.take(type.bytes, start, "array");
        // Each element is kept, even past the point where the text is elided, since later readers
        // work from the numbers.
        value.numbers.push_back(raw);
        if (i < kShownElements) value.text += (i != 0 ? "," : "") + formatScalar(type, raw);
    }
    if (count > kShownElements) value.text += ",...";
    value.text += "]";
    return value;
}

// The PJL commands of a job header, one detail line each ("  PJL SET QTY=3").
std::string pjlCommands(std::string_view header)
{
    std::string lines;
    while (!header.empty()) {
        const size_t end = header.find('\n');
        // On a last line without a newline `end` is npos, and substr then takes all that remains.
        std::string_view line = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        // The exit sequence can share a line with the first command, which would otherwise hide
        // its "@PJL " prefix.
        if (line.starts_with(kUniversalExit)) line.remove_prefix(kUniversalExit.size());
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("@PJL ")) lines += "  PJL " + printableText(line.substr(5)) + "\n";
    }
    return lines;
}

// The PJL prefix is optional and recognised by its first bytes. Its commands are held in `header`
// because they are listed below the stream header, which comes later in the input.
void readPrologue(Reader& in, std::string& out)
{
    const std::string_view all(reinterpret_cast<const char*>(in.here()), in.left());
    std::string header;
    if (all.starts_with(kUniversalExit) || all.starts_with("@PJL")) {
        const size_t at = all.find(kEnterLanguage);
        if (at == std::string_view::npos) throw Failure {0, "PJL prefix without ENTER LANGUAGE=PCLXL"};
        // Positions in `all` serve directly as input offsets, since the reader still stands at 0.
        const size_t lineEnd = all.find('\n', at);
        if (lineEnd == std::string_view::npos) throw Failure {at, "unterminated ENTER LANGUAGE line"};
        header = pjlCommands(all.substr(0, lineEnd + 1));
        in.skip(lineEnd + 1);
    }
    const size_t start = in.pos();
    if (in.atEnd()) throw Failure {start, "missing stream header"};
    const std::string_view rest(reinterpret_cast<const char*>(in.here()), in.left());
    // Reader::take assembles little-endian values only, so a stream in another binding has to stop
    // here.
    if (rest[0] == '(' || rest[0] == '`')
        throw Failure {start, "stream header names a binding other than binary little-endian"};
    if (rest[0] != ')' || !rest.starts_with(") ")) throw Failure {start, "missing stream header"};
    const size_t lineEnd = rest.find('\n');
    if (lineEnd == std::string_view::npos) throw Failure {start, "unterminated stream header"};
    out += "StreamHeader \"" + printableText(rest.substr(0, lineEnd)) + "\"\n" + header;
    in.skip(lineEnd + 1);
}

// Ends the line of the operator before and hands that operator to `content`,
// whose detail lines follow it.
void finishOperator(std::optional<OperatorRecord>& current, PxlContent& content, std::string& out)
{
    // There is nothing to finish before the first operator, or when values and attributes follow
    // one that was already handed over.
    if (!current) return;
    if (!out.empty() && out.back() != '\n') out += "\n";
    const OperatorRecord op = std::move(*current);
    // Moving from an optional leaves it engaged, so without the reset the next call would hand
    // over an emptied record.
    current.reset();
    content.take(op, out);
}

void decodeStream(Reader& in, const DecodeOptions& options, std::string& out)
{
    // Without the listing the operator lines go nowhere; the summary and the
    // verdict still reach `out`.
    std::string unlisted;
    std::string& list = options.listing ? out : unlisted;
    size_t pages = 0;
    readPrologue(in, list);
    PxlContent content(options.check, options.summary, options.onImage, options.residentFonts);
    std::optional<OperatorRecord> current;
    // `current` is the operator already listed that may still gain data; `next` gathers attributes
    // for the operator not yet reached.
    OperatorRecord next;
    std::string attributes;
    bool pendingValue = false;
    size_t valueOffset = 0;
    Value lastValue;
    uint32_t vendorExtension = 0;
    bool hasVendorLength = false;
    uint32_t vendorLength = 0;

    while (!in.atEnd()) {
        const size_t start = in.pos();
        const uint8_t tag = in.peek();
        if (tag == kAttributeTag) {
            if (!pendingValue) throw Failure {start, "attribute without a value"};
            in.skip(1);
            const uint8_t id = static_cast<uint8_t>(in.take(1, start, "attribute identifier"));
            if (!isAttribute(id)) throw Failure {start, "undefined attribute " + hex(id)};
            // Copied, because lastValue is moved into the record below.
            std::string text = lastValue.text;
            if (id == kVUExtensionAttribute && lastValue.isUInt32()) {
                vendorExtension = lastValue.numbers[0];
                text = "uint32(" + hex(vendorExtension, 8) + ")";
            }
            if (id == kVUDataLengthAttribute && lastValue.isUInt32()) {
                hasVendorLength = true;
                vendorLength = lastValue.numbers[0];
            }
            attributes += " " + attributeName(id) + "=" + text;
            // The record and the `attributes` text grow together, so an empty text also means that
            // no attribute is waiting for its operator.
            next.attributes.emplace_back(id, std::move(lastValue));
            pendingValue = false;
            continue;
        }
        if (pendingValue) throw Failure {valueOffset, "value not followed by an attribute"};
        if (tag == kDataLongTag || tag == kDataShortTag) {
            // Data must come straight after its operator or after another of its blocks. Any value
            // in between has already finished that operator and cleared `current`.
            if (!current || !attributes.empty()) throw Failure {start, "embedded data without an operator"};
            in.skip(1);
            const uint32_t length = in.take(tag == kDataShortTag ? 1 : 4, start, "embedded data length");
            if (in.left() < length)
                throw Failure {start, "embedded data of " + std::to_string(length) + " bytes runs past the end"};
            // The block points into the input instead of copying it, so the input must stay in
            // place until the operator has been handled.
            current->data.push_back(DataBlock {start, in.pos(), in.here(), length});
            in.skip(length);
            list += " data(" + std::to_string(length) + ")";
            continue;
        }
        // Any tag other than an attribute or data shows that the previous operator has all its
        // data. Finishing it before the new tag is read puts its detail lines, and its own faults,
        // first.
        finishOperator(current, content, list);
        if (tag >= 0xC0 && tag < 0xF0) {
            valueOffset = start;
            lastValue = readValue(in);
            pendingValue = true;
            continue;
        }
        if (tag == kEscape && attributes.empty()) {
            const std::string_view rest(reinterpret_cast<const char*>(in.here()), in.left());
            if (!rest.starts_with(kUniversalExit)) throw Failure {start, "escape byte that starts no universal exit"};
            // Set before finish, which can throw, so the page count stands even when the closing
            // checks fail.
            if (options.counts != nullptr) options.counts->pages = pages;
            content.finish(out);
            // Whatever follows the universal exit is not read.
            return;
        }
        if (!isOperator(tag)) throw Failure {start, "undefined operator or tag " + hex(tag)};
        in.skip(1);
        if (tag == kBeginPageOperator) ++pages;
        list += operatorName(tag) + attributes;
        attributes.clear();
        next.code = tag;
        next.offset = start;
        current = std::move(next);
        // The moved-from record is replaced so that the next operator starts with no attributes or
        // data.
        next = OperatorRecord();
        // This extension's bytes follow the operator with no data tag, so only the length
        // attribute tells where they end. Unskipped, they would be read as tags.
        if (tag == kVendorUniqueOperator && vendorExtension == kVendorRawDataExtension) {
            if (!hasVendorLength) throw Failure {start, "vendor extension without its data length"};
            if (in.left() < vendorLength)
                throw Failure {start, "vendor data of " + std::to_string(vendorLength) + " bytes runs past the end"};
            in.skip(vendorLength);
            list += " raw(" + std::to_string(vendorLength) + ")";
        }
        // Extension and length apply to a single operator. They are cleared after each one, so a
        // later vendor operator cannot inherit them.
        vendorExtension = 0;
        hasVendorLength = false;
    }
    // The loop detects a stray value only on meeting the next tag, so the end of input needs the
    // same test.
    if (pendingValue) throw Failure {valueOffset, "value not followed by an attribute"};
    if (!attributes.empty()) throw Failure {in.pos(), "attributes without an operator at the end of the stream"};
    finishOperator(current, content, list);
    if (options.counts != nullptr) options.counts->pages = pages;
    content.finish(out);
}

}  // namespace

bool decode(const uint8_t* data, size_t size, std::string& out, DecodeError& error)
{
    return decode(data, size, DecodeOptions(), out, error);
}

// Text is appended to `out`, and what was written before a fault remains. Empty input fails at
// offset 0 with a missing stream header. Exceptions other than Failure, such as one from onImage,
// pass through to the caller.
bool decode(const uint8_t* data, size_t size, const DecodeOptions& options, std::string& out, DecodeError& error)
{
    Reader in(data, size);
    try {
        decodeStream(in, options, out);
        if (!out.empty() && out.back() != '\n') out += "\n";
        return true;
    } catch (const Failure& failure) {
        // The fault may have come in the middle of an operator's line, so it is closed here.
        if (!out.empty() && out.back() != '\n') out += "\n";
        error.offset = failure.offset;
        error.message = failure.message;
        return false;
    }
}

}  // namespace pxldump
