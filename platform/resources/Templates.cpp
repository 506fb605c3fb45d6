/*
 * Turns dialog and menu templates into bytes and back. Parsing checks the magic and version, then
 * pulls the fields from one ByteReader whose position is carried through the helpers, so the order
 * of the calls is the layout. Writing follows the same order with a ByteWriter, and a change on
 * one side needs the same change on the other. A failure at any point discards the partial result.
 */
#include "platform/resources/Templates.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"

#include <cstring>

namespace kv::platform {
namespace {

constexpr uint16_t kVersion = 1;
// The top list has depth 0 and a list at depth 16 is still read, so 17 levels parse and an 18th
// fails. This bounds the recursion of readItems on damaged data.
constexpr int kMaxMenuDepth = 16;

// Checks the four magic bytes and the version, and moves past them.
bool readMagic(ByteReader& reader, const uint8_t* data, size_t size, const char* magic)
{
    uint16_t version = 0;
    // The size test comes first because memcmp reads four bytes straight from data, which must be
    // the start of the buffer the reader covers.
    return size >= 4 && std::memcmp(data, magic, 4) == 0 && reader.skip(4) && reader.readU16(version) &&
        version == kVersion;
}

bool readRect(ByteReader& reader, int16_t& x, int16_t& y, int16_t& cx, int16_t& cy)
{
    return reader.readI16(x) && reader.readI16(y) && reader.readI16(cx) && reader.readI16(cy);
}

void writeRect(ByteWriter& writer, int16_t x, int16_t y, int16_t cx, int16_t cy)
{
    writer.writeI16(x);
    writer.writeI16(y);
    writer.writeI16(cx);
    writer.writeI16(cy);
}

bool readItems(ByteReader& reader, std::vector<MenuItem>& items, int depth)
{
    uint16_t count = 0;
    if (depth > kMaxMenuDepth || !reader.readU16(count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        MenuItem item;
        if (!reader.readU16(item.flags) || !reader.readU32(item.id) || !reader.readText16(item.text)) return false;
        // The flag alone decides whether a list follows; a popup with a count of 0 is valid and
        // has no children.
        if ((item.flags & MF_POPUP) && !readItems(reader, item.children, depth + 1)) return false;
        items.push_back(std::move(item));
    }
    return true;
}

bool writeItems(ByteWriter& writer, const std::vector<MenuItem>& items)
{
    writer.writeU16(static_cast<uint16_t>(items.size()));
    for (const auto& item : items) {
        // An item with children gets MF_POPUP even if the caller left it out (0x0001 is written as
        // 0x0011); without it readItems would take the child count for the flags of the next item.
        const uint16_t flags = item.children.empty() ? item.flags : item.flags | MF_POPUP;
        writer.writeU16(flags);
        writer.writeU32(item.id);
        if (!writer.writeText16(item.text)) return false;
        if ((flags & MF_POPUP) && !writeItems(writer, item.children)) return false;
    }
    return true;
}

}  // namespace

std::optional<DialogTemplate> parseDialogTemplate(const void* data, size_t size)
{
    if (!data) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(data);
    ByteReader reader({bytes, size});
    DialogTemplate dialog;
    uint16_t count = 0;
    if (!readMagic(reader, bytes, size, "KVDG") || !reader.readU32(dialog.style) || !reader.readU32(dialog.exStyle) ||
        !readRect(reader, dialog.x, dialog.y, dialog.cx, dialog.cy) || !reader.readText16(dialog.caption) ||
        !reader.readText16(dialog.fontFace) || !reader.readU16(dialog.pointSize) || !reader.readU16(count))
        return std::nullopt;
    // The count is not used to reserve memory: each control must be present in full, so a count
    // larger than the data fails at the first short read.
    for (uint16_t i = 0; i < count; ++i) {
        DialogControl control;
        if (!reader.readU32(control.id) || !reader.readU32(control.style) || !reader.readU32(control.exStyle) ||
            !readRect(reader, control.x, control.y, control.cx, control.cy) || !reader.readText16(control.className) ||
            !reader.readText16(control.text))
            return std::nullopt;
        dialog.controls.push_back(std::move(control));
    }
    return dialog;
}

std::optional<std::vector<MenuItem>> parseMenuTemplate(const void* data, size_t size)
{
    if (!data) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(data);
    ByteReader reader({bytes, size});
    std::vector<MenuItem> items;
    if (!readMagic(reader, bytes, size, "KVMN") || !readItems(reader, items, 0)) return std::nullopt;
    return items;
}

std::vector<uint8_t> writeDialogTemplate(const DialogTemplate& dialog)
{
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    writer.writeBytes("KVDG", 4);
    writer.writeU16(kVersion);
    writer.writeU32(dialog.style);
    writer.writeU32(dialog.exStyle);
    writeRect(writer, dialog.x, dialog.y, dialog.cx, dialog.cy);
    if (!writer.writeText16(dialog.caption) || !writer.writeText16(dialog.fontFace)) return {};
    writer.writeU16(dialog.pointSize);
    writer.writeU16(static_cast<uint16_t>(dialog.controls.size()));
    for (const auto& control : dialog.controls) {
        writer.writeU32(control.id);
        writer.writeU32(control.style);
        writer.writeU32(control.exStyle);
        writeRect(writer, control.x, control.y, control.cx, control.cy);
        if (!writer.writeText16(control.className) || !writer.writeText16(control.text)) return {};
    }
    return bytes;
}

std::vector<uint8_t> writeMenuTemplate(const std::vector<MenuItem>& items)
{
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    writer.writeBytes("KVMN", 4);
    writer.writeU16(kVersion);
    // Bytes may already have been added when writeItems fails, so they are dropped. A menu without
    // items still gives 8 bytes, so an empty vector can only mean failure.
    if (!writeItems(writer, items)) return {};
    return bytes;
}

}  // namespace kv::platform
