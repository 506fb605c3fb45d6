#pragma once
// Ghostscript, run as a separate program, renders the PostScript jobs the
// tests write, so that every job is proven to run on a PostScript
// interpreter: the job is taken apart by psdsc's reader (PJL framing, Ctrl-D
// and the tagged binary quoting off), checked for its DSC structure, and
// rendered; after the job Ghostscript prints the count of its operand stack.
#include "tests/support/RunProgram.h"
#include "tools/psdsc/PsdscReader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace kv::test {

// A private directory, removed with everything in it when the object goes.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        char name[] = "/tmp/kv-gs-XXXXXX";
        if (mkdtemp(name) != nullptr) m_path = name;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct GhostscriptRun {
    bool extracted = false;
    std::string problem;                       // why the job could not be taken apart or checked
    int exitStatus = -1;                       // -1 when Ghostscript did not end by itself
    std::string output;                        // Ghostscript's standard output and error
    std::vector<std::filesystem::path> pages;  // the page images, in order
    std::optional<long> stackCount;            // the operand stack's count after the job
    std::optional<long> trailerPages;          // the last "%%Pages:" of the job
};

// The deadline of one Ghostscript run.
constexpr int kGhostscriptSeconds = 120;

inline std::vector<uint8_t> imageFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Renders `job` at `resolution` dots per inch with `device` (png16m or
// ppmraw) into page images in `directory`. The job's own resolution
// setting is not followed, so that renders stay small.
inline GhostscriptRun runGhostscript(const std::vector<uint8_t>& job, const std::filesystem::path& directory,
    int resolution = 10, const std::string& device = "png16m")
{
    GhostscriptRun run;
    std::string postscript;
    psdsc::Framing framing;
    psdsc::Problem problem;
    const std::string_view bytes(reinterpret_cast<const char*>(job.data()), job.size());
    if (!psdsc::extract(bytes, postscript, framing, problem)) {
        run.problem = "psdsc cannot take the job apart: " + problem.message;
        return run;
    }
    run.extracted = true;
    std::string listing;
    psdsc::Options options;
    options.check = true;
    if (!psdsc::read(postscript, options, listing, problem)) {
        run.problem = "psdsc --check: line " + std::to_string(problem.line) + ": " + problem.message;
        return run;
    }
    if (const size_t at = postscript.rfind("\n%%Pages: "); at != std::string::npos)
        run.trailerPages = std::strtol(postscript.c_str() + at + 10, nullptr, 10);
    const std::filesystem::path file = directory / "job.ps";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(postscript.data(), static_cast<std::streamsize>(postscript.size()));
    }
    const std::string extension = device == "ppmraw" ? "ppm" : "png";
    const std::string command = "cd '" + directory.string() + "' && timeout " + std::to_string(kGhostscriptSeconds) +
        " gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=" + device + " -r" + std::to_string(resolution) +
        " -dFIXEDRESOLUTION -sOutputFile=page-%03d." + extension + " job.ps -c '(KV-STACK ) print count = flush'";
    int status = 0;
    run.output = runProgram(command, &status);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.%s", n, extension.c_str());
        if (!std::filesystem::exists(directory / name)) break;
        run.pages.push_back(directory / name);
    }
    if (const size_t at = run.output.rfind("KV-STACK "); at != std::string::npos)
        run.stackCount = std::strtol(run.output.c_str() + at + 9, nullptr, 10);
    return run;
}

// Ghostscript renders the job with no error: psdsc --check passes, the
// exit status is 0, "Error:" is not in the output, a page is rendered for
// each of the trailer's pages (or `copies` pages in all, for a job that
// asks for copies) and the operand stack is empty afterwards.
inline ::testing::AssertionResult RendersCleanly(const std::vector<uint8_t>& job, int resolution = 10, long copies = 0)
{
    const ScratchDirectory directory;
    const GhostscriptRun run = runGhostscript(job, directory.path(), resolution);
    if (!run.problem.empty()) return ::testing::AssertionFailure() << run.problem;
    if (run.exitStatus != 0 || run.output.find("Error:") != std::string::npos)
        return ::testing::AssertionFailure() << "Ghostscript ended with " << run.exitStatus << ":\n" << run.output;
    const long expected = copies != 0 ? copies : run.trailerPages.value_or(-1);
    if (!run.trailerPages || expected != static_cast<long>(run.pages.size()))
        return ::testing::AssertionFailure() << "Ghostscript rendered " << run.pages.size() << " pages of " << expected;
    if (!run.stackCount || *run.stackCount != 0)
        return ::testing::AssertionFailure()
            << "the operand stack holds " << run.stackCount.value_or(-1) << " objects after the job:\n"
            << run.output;
    return ::testing::AssertionSuccess();
}

// A page rendered as a binary PPM, 8 bits a component.
struct PageRaster {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // The grey level at (x, y) in pixels from the top left: the mean of the
    // three components, -1 outside the page.
    int gray(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return (rgb[at] + rgb[at + 1] + rgb[at + 2]) / 3;
    }
    // The grey level at a point given in 600 dpi dots.
    int grayAtDots(int x, int y, int resolution) const { return gray(x * resolution / 600, y * resolution / 600); }
};

// A binary PPM: "P6", width, height and 255, with "#" comments between
// them, one blank, then the pixels.
inline std::optional<PageRaster> readPpm(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = imageFileBytes(path);
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 4 && at < bytes.size()) {
        const char c = static_cast<char>(bytes[at]);
        if (c == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else {
            std::string field;
            while (at < bytes.size() && !std::isspace(bytes[at]))
                field += static_cast<char>(bytes[at++]);
            fields.push_back(field);
        }
    }
    if (fields.size() != 4 || fields[0] != "P6" || fields[3] != "255" || at >= bytes.size()) return std::nullopt;
    PageRaster raster;
    raster.width = std::atoi(fields[1].c_str());
    raster.height = std::atoi(fields[2].c_str());
    const size_t start = at + 1;
    const size_t size = static_cast<size_t>(raster.width) * raster.height * 3;
    if (raster.width <= 0 || raster.height <= 0 || bytes.size() < start + size) return std::nullopt;
    raster.rgb.assign(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(start + size));
    return raster;
}

// The job's pages rendered at `resolution`; empty when it does not render
// cleanly.
inline std::vector<PageRaster> renderedPages(const std::vector<uint8_t>& job, int resolution)
{
    const ScratchDirectory directory;
    const GhostscriptRun run = runGhostscript(job, directory.path(), resolution, "ppmraw");
    std::vector<PageRaster> pages;
    if (!run.problem.empty() || run.exitStatus != 0 || run.output.find("Error:") != std::string::npos) {
        ADD_FAILURE() << run.problem << run.output;
        return pages;
    }
    for (const auto& page : run.pages) {
        std::optional<PageRaster> raster = readPpm(page);
        if (!raster) {
            ADD_FAILURE() << "an unreadable page image " << page;
            return {};
        }
        pages.push_back(std::move(*raster));
    }
    return pages;
}

// The text Ghostscript finds on the job's pages.
inline std::string renderedText(const std::vector<uint8_t>& job)
{
    const ScratchDirectory directory;
    std::ofstream(directory.path() / "job.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
    std::string postscript;
    psdsc::Framing framing;
    psdsc::Problem problem;
    const std::string_view bytes(reinterpret_cast<const char*>(job.data()), job.size());
    if (!psdsc::extract(bytes, postscript, framing, problem)) return {};
    std::ofstream(directory.path() / "job.ps", std::ios::binary)
        .write(postscript.data(), static_cast<std::streamsize>(postscript.size()));
    int status = 0;
    return runProgram("cd '" + directory.path().string() + "' && timeout " + std::to_string(kGhostscriptSeconds) +
            " gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- job.ps",
        &status);
}

}  // namespace kv::test
