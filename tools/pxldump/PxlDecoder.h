#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// pxldump's reader of PCL XL jobs in the binary little-endian binding. It
// reads a PJL prefix up to and including the "ENTER LANGUAGE=PCLXL" line (its
// commands, the job header, are listed as indented lines after the stream
// header's), reads the stream header line, then prints one operator per line with the
// attributes that precede it and the sizes of the embedded data that follows
// it. Font downloads, characters, images and raster patterns are read as
// well: indented lines after their operators describe them, and a summary
// can end the listing. It stops at a universal exit sequence or at the end of
// the input.
namespace pxldump {

struct DecodeError {
    size_t offset = 0;  // byte offset in the input of the element at fault
    std::string message;
};

// An image or raster pattern as it decodes: 8-bit RGB, top row first.
struct DecodedImage {
    bool pattern = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

// What the reader counts as it goes.
struct DecodeCounts {
    size_t pages = 0;  // BeginPage operators
};

struct DecodeOptions {
    // Also hold the job to the driver's promises on fonts, characters and
    // images (see PxlContent.h).
    bool check = false;
    // End the listing with the numbers of fonts, characters per font, images
    // and raster patterns.
    bool summary = false;
    // The names of the fonts the printer holds of its own, as the model
    // lists them; with `check`, Text in any other font that was never
    // downloaded fails.
    std::set<std::string> residentFonts;
    // Called with every image and pattern that ends whole.
    std::function<void(const DecodedImage&)> onImage;
    // List the job's operators; without it only the summary and the checks'
    // verdict are written.
    bool listing = true;
    // Filled when the whole stream has been read.
    DecodeCounts* counts = nullptr;
};

// Appends the listing to `out`; on a malformed job answers false with the
// offset and reason in `error` (the lines before it stay in `out`).
bool decode(const uint8_t* data, size_t size, const DecodeOptions& options, std::string& out, DecodeError& error);
bool decode(const uint8_t* data, size_t size, std::string& out, DecodeError& error);

}  // namespace pxldump
