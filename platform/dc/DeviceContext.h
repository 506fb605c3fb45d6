#pragma once
// The control surface of the device contexts: making a device context that
// draws into an image, reading what was drawn and what was called, and
// reading and writing PNG files.
#include "platform/dc/WinGdi.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kv::dc {

// A device context that draws into a new white image of the given size
// (selected into it as its bitmap). Null for a size of 0 or above 16384.
HDC createImageDC(int width, int height);

// A device context that draws into the target bitmap with its origin at
// (originX, originY) of the bitmap and everything outside clip (in bitmap
// coordinates) left untouched: what a window's painting gets.
HDC createTargetDC(HBITMAP target, int originX, int originY, const RECT& clip);

// The bitmap a device context draws into (not a new reference).
HBITMAP targetBitmap(HDC dc);

// Every drawing call made on the device context, one line each, in order:
// the call's name and its arguments ("FillRect 0,0,10,10 #C0C0C0").
std::vector<std::string> recordedCalls(HDC dc);

// The pixels of a bitmap, row by row from the top, 0x00RRGGBB each.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
Image imageOf(HBITMAP bitmap);
[[nodiscard]] bool savePng(HBITMAP bitmap, const std::filesystem::path& file);
// Writes rows of 8-bit red, green and blue samples, top row first, as a PNG;
// false for a side of 0 or above 32767, too few samples, or a failed write.
[[nodiscard]] bool saveRgbPng(
    uint32_t width, uint32_t height, std::span<const uint8_t> rgb, const std::filesystem::path& file);
// A bitmap read from a PNG file; null when the file is missing or not a PNG.
HBITMAP loadPng(const std::filesystem::path& file);

// A bitmap from a device-independent bitmap (a .bmp file without its 14-byte
// file header, as bitmap resources hold it): 1, 4, 8, 24 and 32 bits per
// pixel, uncompressed. Null for anything malformed.
HBITMAP bitmapFromDib(const void* data, size_t size);

// A bitmap of the first image of an icon or cursor file (.ico, .cur, as
// RT_GROUP_ICON and RT_GROUP_CURSOR resources hold them), whose image is a
// device-independent bitmap of twice its height (the picture, then its
// mask, which is not kept). Null for anything malformed or a PNG image.
HBITMAP bitmapFromIcon(const void* data, size_t size);

// The bits per pixel GetDeviceCaps answers for every colour device context
// (32 at start); a test sets 8 to stand for a palette screen.
void setScreenBitsPerPixel(int bits);

// The size of a bitmap; {0, 0} for anything else.
SIZE bitmapSize(HBITMAP bitmap);

}  // namespace kv::dc

// A bitmap resource of the module as a bitmap object; null when missing or
// malformed. Integer IDs through MAKEINTRESOURCE.
HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
