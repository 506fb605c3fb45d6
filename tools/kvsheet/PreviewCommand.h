#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// kvsheet preview: the print preview of a printer's settings as a picture.
//
//   kvsheet preview PRINTER [--devmode FILE] [--set KEY=VALUE]...
//                   [--watermark NAME] [--size W H] --png FILE
//
// The settings are the printer's defaults, or those a DEVMODE file of the
// printer's driver carries, changed by each --set in order (a key by name,
// with or without "eAttr_", or by number; the value a 16-bit number). With
// --watermark the watermark of that name is selected; when the settings
// hold no definition of that name, one is added with the name as its text,
// diagonal, in bold 72-point Arial, before the --set changes apply. The
// preview item is W by H pixels (200 by 260 unless given); the picture is
// written whole or not at all. The output tells where the sheet and the
// paper-size label lie in the item ("sheet L,T,R,B", "label L,T,R,B").
//
// An error prints one line on `err` and answers 1; kvsheet has read the
// command line.
struct PreviewOptions {
    std::string printer;
    std::filesystem::path devmode;
    std::vector<std::pair<int32_t, int16_t>> changes;
    std::string watermark;
    int width = 200;
    int height = 260;
    std::filesystem::path png;
};

// The longest side of the preview item, in pixels.
constexpr int kLargestPreviewSide = 4096;

// A whole number from `lowest` to `highest`; empty when the text is not one.
std::optional<int> previewNumber(const std::string& text, int lowest, int highest);

// The key and value of a --set change; empty when the key is not known or
// the value is no 16-bit number.
std::optional<std::pair<int32_t, int16_t>> previewChange(const std::string& change);

int runPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err);
