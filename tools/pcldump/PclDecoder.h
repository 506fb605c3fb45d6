#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// pcldump's reader of PCL 5 jobs with embedded vector graphics (KV-GL/2),
// written from the languages' grammar. It lists one command a line: PJL
// lines and universal exits; escape sequences with their group character
// and every value with its parameter character (a combined sequence stays
// on one line), binary blocks taken by their counts; control codes and runs
// of text; vector instructions between the language switches, with the
// polyline-encoded numbers of "PE" decoded. A malformed job stops the
// listing with the byte offset of the fault.
namespace pcldump {

struct DecodeError {
    size_t offset = 0;  // byte offset in the input of the element at fault
    std::string message;
};

// The table segment ("GT") of a TrueType soft font header: a font file of
// its own, with the directory and tables the printer's rasteriser reads.
struct ExtractedFont {
    int64_t fontId = 0;
    std::vector<uint8_t> file;
};

// One raster graphic as the printer receives it: from its start to its
// end, every row decoded (a row shorter than the others is as sent; the
// printer fills it with zero bits).
struct DecodedRaster {
    int64_t width = -1;  // pixels, -1 undeclared
    int bitsPerPixel = 1;
    std::vector<std::vector<uint8_t>> rows;
    // In compression mode 5, the entries of each command (0 to 3 a row in
    // that mode, 4 empty rows, 5 copies of the last row).
    std::array<size_t, 6> adaptiveEntries {};
};

struct DecodeOptions {
    // Also hold the job to the driver's promises: a soft font is defined
    // before it is selected and each character sent before it is printed,
    // font headers and characters carry good checksums, raster rows
    // (compression modes 2 and 5) fit the declared width and their count
    // the declared height, and each switch into the vector language is
    // followed by one back to PCL.
    bool check = false;
    // End the listing with the numbers of escapes, vector instructions,
    // soft fonts, characters and raster rows.
    bool summary = false;
    // When set, each TrueType font header's table segment is appended.
    std::vector<ExtractedFont>* extractedFonts = nullptr;
    // When set, each raster graphic started is appended with its rows (the
    // first 32767).
    std::vector<DecodedRaster>* rasters = nullptr;
};

// Appends the listing to `out`; on a malformed job answers false with the
// offset and reason in `error` (the lines before it stay in `out`).
bool decode(const uint8_t* data, size_t size, const DecodeOptions& options, std::string& out, DecodeError& error);
bool decode(const uint8_t* data, size_t size, std::string& out, DecodeError& error);

}  // namespace pcldump
