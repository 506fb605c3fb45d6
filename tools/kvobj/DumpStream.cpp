/*
 * Collects what an object writes of itself into a tree of text nodes and prints that tree later.
 * The put methods turn each value into text and hand it to addField, which appends it to the
 * innermost open object. putObjectStart and putObjectEnd push and pop the stack m_open, so their
 * calls must be nested in pairs. print then walks the roots depth first, looking up class names in
 * the factory and key names through the optional namer.
 */
#include "tools/kvobj/DumpStream.h"

#include "platform/rw/RWFactory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Quoted, with the bytes that are not printable ASCII as \xNN.
std::string quoted(const char* data, size_t n)
{
    std::string text = "\"";
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        }
    }
    return text + "\"";
}

// Classes below 0x8000 are engine objects, whose first three fields are the
// root part.
constexpr uint16_t kLibraryClasses = 0x8000;

}  // namespace

DumpStream::DumpStream() : RWvostream(m_sink) { }

DumpStream::~DumpStream() = default;

void DumpStream::putChar(char c)
{
    // quoted supplies the escapes, and its outer double quotes are then swapped for single ones,
    // so byte 0x0a shows as '\x0a'.
    std::string text = quoted(&c, 1);
    text.front() = '\'';
    text.back() = '\'';
    addField(text);
}

void DumpStream::put(int16_t value) { addField(std::to_string(value)); }

void DumpStream::put(uint16_t value) { addField(std::to_string(value)); }

void DumpStream::put(int32_t value) { addField(std::to_string(value)); }

void DumpStream::put(uint32_t value) { addField(std::to_string(value)); }

void DumpStream::putBytes(const char* data, size_t n)
{
    // The bytes 01 ff give <01 ff>, and an empty run gives <>. The longest piece is a space and
    // two digits, which with the final null fills hex.
    std::string text = "<";
    for (size_t i = 0; i < n; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", static_cast<unsigned char>(data[i]));
        text += hex;
    }
    addField(text + ">");
}

// The string replaces its length, written just before it.
void DumpStream::putString(const char* data, size_t n)
{
    // The pop relies on the length being the latest field of the open object. For "ab" the field 2
    // goes and "ab" takes its place; any other write in between would be lost instead.
    if (!m_open.empty() && !m_open.back()->fields.empty()) m_open.back()->fields.pop_back();
    addField(quoted(data, n));
}

void DumpStream::putWide(const char16_t* data, size_t n)
{
    if (!m_open.empty() && !m_open.back()->fields.empty()) m_open.back()->fields.pop_back();
    std::string text = "u\"";
    for (size_t i = 0; i < n; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7F && data[i] != '"' && data[i] != '\\') {
            text += static_cast<char>(data[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(data[i]));
            text += hex;
        }
    }
    addField(text + "\"");
}

void DumpStream::putObjectStart(uint16_t classID)
{
    // Numbers follow the order in which objects start, from 1, leaving 0 free to mark a root that
    // is no object.
    auto node = std::make_unique<Node>(Node {classID, m_nextNumber++, {}, {}});
    Node* raw = node.get();
    if (m_open.empty()) {
        m_roots.push_back(std::move(node));
    } else {
        // The placeholder goes in before the child is opened, so it lands among the parent's
        // fields at the point where the child was saved.
        addField("{#" + std::to_string(raw->number) + "}");
        m_open.back()->children.push_back(std::move(node));
    }
    // The raw pointer stays valid while the vectors grow, because moving a unique_ptr does not
    // move the node it owns.
    m_open.push_back(raw);
}

void DumpStream::putObjectEnd()
{
    if (!m_open.empty()) m_open.pop_back();
}

void DumpStream::putReference(int32_t number) { addField(number == 0 ? "nil" : "@" + std::to_string(number)); }

void DumpStream::print(std::ostream& out) const
{
    for (const auto& root : m_roots)
        printNode(out, *root, 0);
}

void DumpStream::addField(std::string text)
{
    if (m_open.empty()) {
        // A nil root: nothing but the reference.
        m_roots.push_back(std::make_unique<Node>(Node {0, 0, {std::move(text)}, {}}));
        return;
    }
    m_open.back()->fields.push_back(std::move(text));
}

void DumpStream::printNode(std::ostream& out, const Node& node, int depth) const
{
    out << std::string(2 * depth, ' ');
    size_t first = 0;
    // Such a node comes from addField, which gives it exactly one field, so front() has something
    // to return.
    if (node.number == 0) {
        out << node.fields.front() << '\n';
        return;
    }
    const RWStringID name = getRWFactory()->stringID(node.classID);
    out << (name.str().empty() ? "?" : name.str()) << " (" << node.classID << ") #" << node.number;
    // The root part is stored as version, key, serial but printed key first: fields 1, 5, 9 give
    // "key 5 serial 9 version 1". An object with fewer than three fields has them listed plainly.
    if (node.classID < kLibraryClasses && node.fields.size() >= 3) {
        out << " key " << keyText(node) << " serial " << node.fields[2] << " version " << node.fields[0];
        first = 3;
    }
    out << ':';
    for (size_t i = first; i < node.fields.size(); ++i)
        out << ' ' << node.fields[i];
    out << '\n';
    for (const auto& child : node.children)
        printNode(out, *child, depth + 1);
}

std::string DumpStream::keyText(const Node& node) const
{
    // The caller must have checked that the node has a second field.
    const std::string& field = node.fields[1];
    if (m_keyNamer == nullptr) return field;
    char* end = nullptr;
    errno = 0;
    const long key = std::strtol(field.c_str(), &end, 10);
    // The name is added only if the whole field is a decimal number within range; errno is cleared
    // beforehand because strtol does not reset it on success.
    if (errno != 0 || end == field.c_str() || *end != '\0') return field;
    const char* name = m_keyNamer(node.classID, static_cast<int32_t>(key));
    return name == nullptr ? field : field + " (" + name + ")";
}
