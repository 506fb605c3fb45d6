// The rendering driver's kernel layers against the host's: a file of 1 MiB
// written and read in 4 KiB pieces through the native file stream
// (KMFileStream over native calls), through the standard-I/O emulation over
// mapped files (KMMapFile, whose mapping is made again at every growth), and
// through the host's file streams; and the engine float objects' cosine
// against the library's. Files lie in /dev/shm where it exists, so the
// figures are those of the layers, not of a disk.
#include "render/GFloatObj.h"
#include "render/KMFileStream.h"
#include "render/KMMapFile.h"
#include "render/KMNtdll.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The file size must stay a whole multiple of the piece size: 1048576 / 4096 gives 256 pieces. The
// write loops step by pieces, so any remainder would write more than the byte counts below report.
constexpr size_t kFileBytes = 1 << 20;
constexpr size_t kPieceBytes = 4096;

// A private folder for the benchmark's files, removed at exit.
class BenchFolder {
public:
    // The process id in the folder name keeps two runs at the same time apart. The native layer is
    // loaded here too, so a benchmark that asks folder() for its file name first has it loaded
    // before it opens a stream.
    BenchFolder()
    {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        m_path = base / ("kv-kernel-files-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
        (void)KMLoadNtdll();
    }
    ~BenchFolder()
    {
        KMUnloadNtdll();
        // The error_code overload reports a failed removal in ec instead of throwing, which
        // matters in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

BenchFolder& folder()
{
    // Built at the first call and destroyed at normal exit. The cosine benchmarks never call this,
    // so running them alone makes no folder.
    static BenchFolder f;
    return f;
}

// Turns each char into one UTF-16 unit without decoding, so the path must be plain ASCII for the
// native stream to open the same file as the host's.
std::u16string wide(const std::string& text) { return {text.begin(), text.end()}; }

const std::vector<char>& piece()
{
    // Filled once and shared by all the writers, so they write the same bytes and do not refill a
    // buffer for each piece.
    static const std::vector<char> bytes(kPieceBytes, 'k');
    return bytes;
}

// Serves twice: as the measured work of BM_HostStreamWrite and as the untimed preparation of the
// three read benchmarks. Truncating leaves exactly 256 pieces whatever the file held before, and
// the stream's destructor closes it before a reader opens it.
void writeHostFile(const std::string& name)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    for (size_t done = 0; done < kFileBytes; done += kPieceBytes)
        out.write(piece().data(), kPieceBytes);
}

void BM_NativeStreamWrite(benchmark::State& state)
{
    const std::u16string name = wide(folder().file("native-write"));
    for (auto _ : state) {
        // Opening, truncating and closing are part of each iteration, so the figure is for a whole
        // file and not only for the piece writes.
        KMFileStream out(name.c_str(), KMFileBuf::kModeTruncate | KMFileBuf::kModeBinary, 0644);
        for (size_t done = 0; done < kFileBytes; done += kPieceBytes)
            out.write(piece().data(), kPieceBytes);
        // Closed explicitly so that the state tested next is the one left after both the writes
        // and the close; leaving it to the destructor would come too late for the test.
        out.close();
        if (!out.good()) state.SkipWithError("the native write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_NativeStreamWrite);

void BM_HostStreamWrite(benchmark::State& state)
{
    const std::string name = folder().file("host-write");
    for (auto _ : state)
        writeHostFile(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_HostStreamWrite);

void BM_MappedWrite(benchmark::State& state)
{
    const std::string name = folder().file("mapped-write");
    for (auto _ : state) {
        KMMapFile* out = KMMapFileOpen(name.c_str(), "wb");
        if (out == nullptr) {
            state.SkipWithError("the mapped open failed");
            break;
        }
        // Item size 1 and count 4096, in the manner of fwrite. The file starts empty at each open,
        // so the growth over 256 pieces is paid again in every iteration.
        for (size_t done = 0; done < kFileBytes; done += kPieceBytes)
            (void)KMMapFileWrite(piece().data(), 1, kPieceBytes, out);
        if (KMMapFileClose(out) != 0) state.SkipWithError("the mapped close failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_MappedWrite);

void BM_MappedRead(benchmark::State& state)
{
    const std::string name = folder().file("mapped-read");
    // Prepared by the host's stream before the clock starts, so the mapped write path has no part
    // in this figure.
    writeHostFile(name);
    std::vector<char> buffer(kPieceBytes);
    for (auto _ : state) {
        KMMapFile* in = KMMapFileOpen(name.c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("the mapped open failed");
            break;
        }
        // With items of one byte the answer is a byte count, and the first short one ends the
        // loop. For this file 256 calls fill the buffer and the 257th finds nothing left.
        while (KMMapFileRead(buffer.data(), 1, kPieceBytes, in) == kPieceBytes)
            benchmark::DoNotOptimize(buffer.data());
        (void)KMMapFileClose(in);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_MappedRead);

void BM_NativeStreamRead(benchmark::State& state)
{
    const std::string name = folder().file("native-read");
    writeHostFile(name);
    // Widened once before the loop, so the conversion is not part of the measured open.
    const std::u16string wideName = wide(name);
    std::vector<char> buffer(kPieceBytes);
    for (auto _ : state) {
        KMFileStream in;
        in.open(wideName.c_str(), KMFileBuf::kModeIn | KMFileBuf::kModeNoCreate | KMFileBuf::kModeBinary, 0644);
        // The stream's own state ends the loop: it turns false at the first read that cannot
        // deliver a whole piece. The destructor closes the file within the timed iteration.
        while (in.read(buffer.data(), kPieceBytes))
            benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_NativeStreamRead);

void BM_HostStreamRead(benchmark::State& state)
{
    const std::string name = folder().file("host-read");
    writeHostFile(name);
    std::vector<char> buffer(kPieceBytes);
    for (auto _ : state) {
        std::ifstream in(name, std::ios::binary);
        // A read past the last whole piece sets the fail state and ends the loop. The file is a
        // multiple of the piece size, so no partial piece is dropped.
        while (in.read(buffer.data(), kPieceBytes))
            benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_HostStreamRead);

void BM_FloatObjCosine(benchmark::State& state)
{
    // The object is made from the float's bit pattern, 0x40200000 for 2.5, and its result is read
    // back as bits. The conversion in stays outside the loop; the one out is timed with the
    // cosine.
    const GFloatObj angle = GFloatObj::fromFloatBits(std::bit_cast<uint32_t>(2.5f));
    for (auto _ : state)
        benchmark::DoNotOptimize(GFloatObj::cos(angle).floatBits());
}
BENCHMARK(BM_FloatObjCosine);

void BM_LibraryCosine(benchmark::State& state)
{
    float angle = 2.5f;
    for (auto _ : state) {
        // Passing the angle through DoNotOptimize makes the compiler treat it as unknown in each
        // iteration. Otherwise it could work out the cosine of 2.5 once, and the loop would time
        // nothing.
        benchmark::DoNotOptimize(angle);
        benchmark::DoNotOptimize(std::cos(angle));
    }
}
BENCHMARK(BM_LibraryCosine);

}  // namespace
