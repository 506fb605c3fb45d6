#pragma once
// Pages as pictures: a PostScript job's pages rendered by Ghostscript, and
// the pages the simulated graphics engine drew into the driver's band
// bitmaps, put together from the captured bands at their places. Both are
// made at the job's resolution and shrunk to kPictureDpi by averaging
// squares of pixels, so that they can be laid over each other pixel for
// pixel.
#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"
#include "platform/gdi/EngineControl.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/support/RunProgram.h"
#include "tools/psdsc/PsdscReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace kv::test {

// Pages are compared at this resolution; a job's resolution is a multiple.
constexpr int kPictureDpi = 100;

// A picture's pixels, 0x00RRGGBB, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Picture loadPicture(const std::filesystem::path& file)
{
    HBITMAP bitmap = kv::dc::loadPng(file);
    if (!bitmap) return {};
    const kv::dc::Image image = kv::dc::imageOf(bitmap);
    DeleteObject(bitmap);
    return {image.width, image.height, image.pixels};
}

inline bool savePicture(const Picture& picture, const std::filesystem::path& file)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (const uint32_t pixel : picture.pixels)
        rgb.insert(rgb.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
    return kv::dc::saveRgbPng(uint32_t(picture.width), uint32_t(picture.height), rgb, file);
}

// The pages of a PostScript job (PJL-framed or not) as Ghostscript renders
// them at `dpi`, shrunk to kPictureDpi; empty, with the reason in `problem`,
// when Ghostscript fails.
inline std::vector<Picture> ghostscriptPages(const std::string& job, int dpi, std::string& problem)
{
    std::string postscript;
    psdsc::Framing framing;
    psdsc::Problem taken;
    if (!psdsc::extract(job, postscript, framing, taken)) {
        problem = "psdsc cannot take the job apart: " + taken.message;
        return {};
    }
    const ScratchDirectory directory;
    std::ofstream(directory.path() / "job.ps", std::ios::binary) << postscript;
    const std::string command = "cd '" + directory.path().string() + "' && timeout " +
        std::to_string(kGhostscriptSeconds) + " gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r" +
        std::to_string(dpi) + " -dFIXEDRESOLUTION -dDownScaleFactor=" + std::to_string(dpi / kPictureDpi) +
        " -sOutputFile=page-%03d.png job.ps";
    int status = 0;
    const std::string output = runProgram(command, &status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.find("Error") != std::string::npos) {
        problem = "Ghostscript failed:\n" + output;
        return {};
    }
    std::vector<Picture> pages;
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.png", n);
        if (!std::filesystem::exists(directory.path() / name)) break;
        pages.push_back(loadPicture(directory.path() / name));
    }
    return pages;
}

// The pages the engine drew into the band bitmaps: each captured band is put
// at its origin on its page, the page at the printable area's offset on the
// paper, and only the band's own rows count (the bitmap's spare rows below
// belong to the next band). The bands are of `dpi`; `paper` is the size of
// the pictures to make, at kPictureDpi; what no band covers is white.
inline std::vector<Picture> bandPages(const std::vector<kv::gdi::EngineControl::BandPlace>& places, size_t pages,
    SIZEL printable, POINTL offset, SIZEL paper, int dpi)
{
    const int shrink = dpi / kPictureDpi;
    std::vector<Picture> result;
    for (size_t page = 0; page < pages; ++page) {
        std::vector<const kv::gdi::EngineControl::BandPlace*> bands;
        for (const auto& place : places)
            if (place.page == page) bands.push_back(&place);
        std::stable_sort(bands.begin(), bands.end(), [](auto* a, auto* b) { return a->origin.y < b->origin.y; });
        const size_t cells = size_t(paper.cx) * size_t(paper.cy);
        std::vector<uint32_t> sums(cells * 3, 0), covered(cells, 0);
        for (size_t b = 0; b < bands.size(); ++b) {
            const Picture band = loadPicture(bands[b]->file);
            const LONG top = bands[b]->origin.y;
            const LONG bottom = b + 1 < bands.size() ? bands[b + 1]->origin.y : printable.cy;
            for (int y = 0; y < band.height && top + y < std::min<LONG>(bottom, printable.cy); ++y)
                for (int x = 0; x < band.width && x < printable.cx; ++x) {
                    const int64_t px = (int64_t(x) + offset.x) / shrink;
                    const int64_t py = (int64_t(y) + top + offset.y) / shrink;
                    if (px < 0 || py < 0 || px >= paper.cx || py >= paper.cy) continue;
                    const size_t cell = size_t(py) * size_t(paper.cx) + size_t(px);
                    const uint32_t pixel = band.at(x, y);
                    sums[cell * 3] += (pixel >> 16) & 0xFF;
                    sums[cell * 3 + 1] += (pixel >> 8) & 0xFF;
                    sums[cell * 3 + 2] += pixel & 0xFF;
                    ++covered[cell];
                }
        }
        Picture picture {int(paper.cx), int(paper.cy), std::vector<uint32_t>(cells)};
        const auto square = uint32_t(shrink * shrink);
        for (size_t cell = 0; cell < cells; ++cell) {
            const uint32_t white = (square - std::min(covered[cell], square)) * 255;
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c)
                pixel = pixel << 8 | std::min<uint32_t>((sums[cell * 3 + c] + white) / square, 255);
            picture.pixels[cell] = pixel;
        }
        result.push_back(std::move(picture));
    }
    return result;
}

// Two pixels agree when no component differs by more than this.
constexpr int kPixelTolerance = 64;
// Pages differ when more than one pixel in this many disagrees with its
// whole neighbourhood in the other picture (about 480 pixels of an A4 page).
constexpr size_t kPixelsPerDifference = 2000;

inline bool pixelsAgree(uint32_t a, uint32_t b)
{
    for (const int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kPixelTolerance) return false;
    return true;
}

// True when `pixel` lies within what `picture` shows next to (x, y) (or at
// it): each component between the neighbourhood's least and greatest, give
// or take the tolerance. Such a pixel lies on an edge that the two renderers
// placed a pixel apart, or covered in part.
inline bool agreesNearby(const Picture& picture, int x, int y, uint32_t pixel)
{
    for (const int shift : {0, 8, 16}) {
        int least = 255, greatest = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height) continue;
                const int value = int((picture.at(nx, ny) >> shift) & 0xFF);
                least = std::min(least, value);
                greatest = std::max(greatest, value);
            }
        const int value = int((pixel >> shift) & 0xFF);
        if (value < least - kPixelTolerance || value > greatest + kPixelTolerance) return false;
    }
    return true;
}

// The pages agree when they have the same size and at most one pixel in
// kPixelsPerDifference differs beyond the edges (a pixel counts when neither picture has an
// agreeing pixel next to the other's). Otherwise both pictures and their
// difference (differing pixels red, edges grey, the rest white) are written
// as NAME-expected.png, NAME-actual.png and NAME-difference.png into the
// working directory's folder "page-differences", which the message names.
inline ::testing::AssertionResult pagesAgree(const Picture& expected, const Picture& actual, const std::string& name)
{
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure() << name << ": the pages are " << expected.width << "x" << expected.height
                                             << " and " << actual.width << "x" << actual.height;
    Picture difference {expected.width, expected.height, std::vector<uint32_t>(expected.pixels.size(), 0xFFFFFF)};
    size_t differing = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const uint32_t want = expected.at(x, y), got = actual.at(x, y);
            if (pixelsAgree(want, got)) continue;
            uint32_t& marked = difference.pixels[size_t(y) * size_t(expected.width) + size_t(x)];
            if (agreesNearby(actual, x, y, want) && agreesNearby(expected, x, y, got)) {
                marked = 0xC0C0C0;
                continue;
            }
            marked = 0xFF0000;
            ++differing;
        }
    if (differing * kPixelsPerDifference <= expected.pixels.size()) return ::testing::AssertionSuccess();
    const std::filesystem::path folder = std::filesystem::absolute("page-differences");
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const bool saved = savePicture(expected, folder / (name + "-expected.png")) &&
        savePicture(actual, folder / (name + "-actual.png")) &&
        savePicture(difference, folder / (name + "-difference.png"));
    auto failure = ::testing::AssertionFailure() << name << ": " << differing << " pixels differ beyond the edges";
    if (saved)
        failure << "; see " << (folder / (name + "-expected.png")) << ", -actual.png and -difference.png";
    else
        failure << "; the pictures could not be written to " << folder;
    return failure;
}

}  // namespace kv::test
