#pragma once
#include "tools/pxldump/PxlDecoder.h"
#include "tools/pxldump/PxlElements.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What pxldump reads from the operators that carry content: font downloads
// (BeginFontHeader to EndFontHeader), character downloads (BeginChar to
// EndChar), images and raster patterns. It lists each downloaded font, each
// character and each image block on lines of their own, rejects malformed
// blocks, and ends the listing with a summary.
//
// With checking on it also holds the job to what the driver promises: each
// font is downloaded once before its first use (SetFont names no soft font
// before its header is sent or after it is removed), each code of each Text
// is present in the selected soft font, Text is never in a font that was
// not downloaded unless the model lists it as printer-resident, and each
// image sends exactly SourceHeight rows.
namespace pxldump {

class PxlContent {
public:
    PxlContent(bool check, bool summary, std::function<void(const DecodedImage&)> onImage = {},
        std::set<std::string> residentFonts = {})
        : m_check(check), m_summary(summary), m_onImage(std::move(onImage)), m_residentFonts(std::move(residentFonts))
    { }

    // Takes one operator with its attributes and data; appends its detail
    // lines, if any, to `out`.
    void take(const OperatorRecord& op, std::string& out);
    // At the end of the stream: fails on a download or image left open, then
    // appends the summary when asked for, and the checks' verdict.
    void finish(std::string& out);

private:
    struct Download {
        std::string name;
        uint8_t technology = 0;
        size_t characters = 0;
        std::set<uint16_t> codes;  // codes downloaded
    };
    struct OpenHeader {
        std::string name;
        size_t offset = 0;
        Gathered bytes;
    };
    struct Image {
        bool pattern = false;
        size_t offset = 0;
        uint32_t height = 0;
        uint64_t rowBytes = 0;
        uint32_t rows = 0;
        uint64_t bytes = 0;
        // Kept only for m_onImage: the decoded rows and how to colour them.
        uint32_t width = 0;
        unsigned bits = 0;
        unsigned components = 1;
        bool indexed = false;
        std::vector<uint8_t> palette;  // the colour space's, entries of `paletteComponents` bytes
        unsigned paletteComponents = 1;
        std::vector<uint8_t> pixels;  // the padded rows, decoded
    };
    // The image's pixels as 8-bit RGB.
    DecodedImage decoded(const Image& image) const;

    void beginFontHeader(const OperatorRecord& op);
    void readFontHeader(const OperatorRecord& op);
    void endFontHeader(const OperatorRecord& op, std::string& out);
    void beginChar(const OperatorRecord& op);
    void readChar(const OperatorRecord& op, std::string& out);
    void removeFont(const OperatorRecord& op);
    void setFont(const OperatorRecord& op);
    void text(const OperatorRecord& op);
    void beginImage(const OperatorRecord& op, bool pattern, std::string& out);
    void readImage(const OperatorRecord& op, bool pattern, std::string& out);
    void endImage(const OperatorRecord& op, bool pattern, std::string& out);
    void summarize(std::string& out) const;
    // The download live under `name`; none when it was never sent or removed.
    Download* live(const std::string& name);

    bool m_check;
    bool m_summary;
    std::function<void(const DecodedImage&)> m_onImage;
    std::set<std::string> m_residentFonts;
    std::vector<uint8_t> m_palette;  // of the last SetColorSpace
    unsigned m_paletteComponents = 1;
    std::vector<Download> m_downloads;                 // every header sent, in order
    std::map<std::string, size_t> m_live;              // name -> index in m_downloads
    std::map<std::string, size_t> m_removedAt;         // soft fonts removed, and where
    std::map<std::string, size_t> m_usedBeforeHeader;  // SetFont of no download yet, and where
    std::optional<OpenHeader> m_header;
    std::optional<std::string> m_charFont;
    size_t m_charOffset = 0;
    std::optional<std::string> m_font;  // selected by SetFont
    uint32_t m_colorSpace = 1;
    std::optional<Image> m_image;
    size_t m_images = 0;
    size_t m_patterns = 0;
};

}  // namespace pxldump
