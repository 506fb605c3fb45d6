#pragma once
// Dialog and menu templates as the resource compiler stores them (RT_DIALOG,
// RT_MENU) and as the window model reads them. Coordinates are dialog units.
//
// Dialog: "KVDG", u16 version 1, u32 style, u32 extended style,
//   i16 x, y, cx, cy, string caption, string font face, u16 point size,
//   u16 control count, then per control: u32 id, u32 style, u32 extended style,
//   i16 x, y, cx, cy, string class, string text.
// Menu: "KVMN", u16 version 1, item list; an item list is a u16 count of items
//   { u16 flags, u32 id, string text, and for MF_POPUP an item list }.
// Strings are a u16 count of UTF-16 units, then the units.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

struct DialogControl {
    uint32_t id = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string className;  // "Button", "Edit", "Static", "ComboBox", "ListBox", ...
    std::u16string text;

    bool operator==(const DialogControl&) const = default;
};

struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string caption;
    std::u16string fontFace;
    uint16_t pointSize = 0;
    std::vector<DialogControl> controls;

    bool operator==(const DialogTemplate&) const = default;
};

inline constexpr uint16_t MF_GRAYED = 0x0001;
inline constexpr uint16_t MF_CHECKED = 0x0008;
inline constexpr uint16_t MF_POPUP = 0x0010;
inline constexpr uint16_t MF_SEPARATOR = 0x0800;

struct MenuItem {
    uint16_t flags = 0;  // MF_ values
    uint32_t id = 0;
    std::u16string text;
    std::vector<MenuItem> children;  // for MF_POPUP

    bool operator==(const MenuItem&) const = default;
};

// Nothing for a truncated or malformed template, or menus nested too deep.
std::optional<DialogTemplate> parseDialogTemplate(const void* data, size_t size);
std::optional<std::vector<MenuItem>> parseMenuTemplate(const void* data, size_t size);

// Empty when a text is longer than 65535 UTF-16 units.
std::vector<uint8_t> writeDialogTemplate(const DialogTemplate& dialog);
std::vector<uint8_t> writeMenuTemplate(const std::vector<MenuItem>& items);

}  // namespace kv::platform
