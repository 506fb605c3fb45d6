/*
 * Runs a command line with three subcommands over stored objects. dump and convert both go through
 * load, which picks a format from the first bytes and restores the object into memory; dump then
 * saves it into a DumpStream for printing, and convert saves it into a stream of the requested
 * kind and replaces the output file. ls passes its file to listOnDisk instead. The subcommands
 * return 0 on success and report a failure as a line on the error stream with a nonzero status.
 */
#include "tools/kvobj/KvobjCommand.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttribute.h"
#include "platform/files/AtomicFile.h"
#include "platform/rw/RWFactory.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWeistream.h"
#include "platform/rw/RWeostream.h"
#include "platform/rw/RWpistream.h"
#include "platform/rw/RWpostream.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvobj/DumpStream.h"
#include "tools/kvobj/ListOnDisk.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace {

enum Format {
    eFormat_Portable,
    eFormat_Binary,
    eFormat_Endian,
    eFormat_File,
    eFormat_Unknown
};

// The first bytes tell the format; a stream is read whole, up to this size.
constexpr size_t kHeadBytes = 64;
// The shift makes this 67108864 bytes.
constexpr size_t kMaxStreamBytes = 64u << 20;

// A portable stream starts with a mark and a decimal line; a binary one with
// a mark and raw bytes; an endian one with "es" and version 1; a file save
// with the 4-byte marker 0x8888.
Format detect(const std::string& bytes)
{
    // The length is given because the marker contains null bytes, which would otherwise end the
    // literal after two characters. Input shorter than the marker simply compares unequal.
    if (bytes.compare(0, 4, std::string("\x88\x88\x00\x00", 4)) == 0) return eFormat_File;
    if (bytes.compare(0, 3, "es\x01") == 0) return eFormat_Endian;
    if (bytes.empty() || (bytes[0] != ':' && bytes[0] != '@')) return eFormat_Unknown;
    size_t i = 1;
    if (i < bytes.size() && bytes[i] == '-') ++i;
    const size_t digits = i;
    while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])))
        ++i;
    // At least one digit and a line feed right after the digits are needed. A colon, "12" and a
    // line feed is portable; a colon followed by the bytes 01 00 is binary, and so is a digit run
    // that reaches the end of the head.
    if (i > digits && i < bytes.size() && bytes[i] == '\n') return eFormat_Portable;
    return eFormat_Binary;
}

// Attributes show their key's name; other objects' keys are plain numbers.
struct Restored {
    // Success is told by an empty error, not by the pointer: root may be null without an error,
    // and after an error it may still hold an object, so callers test error first.
    std::unique_ptr<RWCollectable> root;
    std::string error;
};

template <class Stream>
Restored restoreFrom(const std::string& bytes)
{
    std::istringstream in(bytes);
    Stream stream(in);
    Restored result {std::unique_ptr<RWCollectable>(recursiveRestoreFrom(stream)), {}};
    // The offset is always appended, so the error is not empty even if the stream gives no reason.
    if (stream.fail()) result.error = stream.failReason() + " at offset " + std::to_string(stream.failOffset());
    return result;
}

Restored restoreFile(const std::string& path)
{
    // The file is opened again by path and read from its start, so the bytes already read by load
    // are not used and the stream size limit does not apply here.
    RWFile file(path.c_str(), "rb");
    Restored result {std::unique_ptr<RWCollectable>(recursiveRestoreFrom(file)), {}};
    if (file.Error())
        result.error = (file.failReason().empty() ? std::string("cannot read") : file.failReason()) + " at offset " +
            std::to_string(file.failOffset());
    return result;
}

// Appends up to `limit` bytes of `in` to `bytes`; false when more follow.
bool readWithin(std::istream& in, std::string& bytes, size_t limit)
{
    char chunk[65536];
    while (in && bytes.size() <= limit) {
        // One byte more than the limit is requested, which tells an input of exactly the limit
        // from a longer one. With a limit of 63, a result of 64 bytes means that more follows.
        in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, limit + 1 - bytes.size())));
        // The last read may come up short and set the fail state, yet its bytes still count, so
        // gcount decides how much is kept.
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
    }
    return bytes.size() <= limit;
}

// Reads the stored object in `path`; on failure `error` holds the reason.
// The format comes from the first bytes, before anything more is read, so an
// endless or huge input ends with an error instead of filling the memory.
Restored load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {nullptr, "cannot open the file"};
    std::string bytes;
    // The answer is ignored, since a longer input is normal at this point. The limit of 63 lets up
    // to 64 bytes in.
    readWithin(in, bytes, kHeadBytes - 1);
    const Format format = detect(bytes);
    if (format == eFormat_Unknown) return {nullptr, "not a stored object at offset 0"};
    if (format == eFormat_File) return restoreFile(path);
    // Reading goes on after the head already in bytes, and the limit counts both together. For an
    // input shorter than the head the stream has already ended and nothing more is read.
    if (!readWithin(in, bytes, kMaxStreamBytes))
        return {nullptr, "larger than " + std::to_string(kMaxStreamBytes) + " bytes"};
    // Only bad() is tested, because reaching the end of the input sets the fail state as well and
    // is no error.
    if (in.bad()) return {nullptr, "cannot read the file"};
    switch (format) {
    case eFormat_Portable:
        return restoreFrom<RWpistream>(bytes);
    case eFormat_Binary:
        return restoreFrom<RWbistream>(bytes);
    // File saves and unknown input have returned above, so this case is the endian format.
    default:
        return restoreFrom<RWeistream>(bytes);
    }
}

// Answers null for an unknown kind, which convert uses to test the name. The stream writes to
// `out`, which must outlive it.
std::unique_ptr<RWvostream> makeOutput(const std::string& kind, std::ostream& out)
{
    if (kind == "portable") return std::make_unique<RWpostream>(out);
    if (kind == "binary") return std::make_unique<RWbostream>(out);
    if (kind == "endian") return std::make_unique<RWeostream>(out);
    return nullptr;
}

int dump(const std::string& path, std::ostream& out, std::ostream& err)
{
    const Restored restored = load(path);
    if (!restored.error.empty()) {
        err << "kvobj: " << path << ": " << restored.error << '\n';
        return 1;
    }
    DumpStream stream;
    stream.setKeyNamer(kvobjKeyName);
    stream << restored.root.get();
    stream.print(out);
    // Flushing here brings a write error to light while the exit status can still show it.
    if (!out.flush()) {
        err << "kvobj: cannot write the output\n";
        return 1;
    }
    return 0;
}

int convert(const std::string& kind, const std::string& from, const std::string& to, std::ostream& err)
{
    // The kind is tested on a throwaway stream before the input is loaded, so a wrong name costs
    // no reading and leaves both files alone.
    std::ostringstream probe;
    if (makeOutput(kind, probe) == nullptr) {
        err << "kvobj: unknown stream kind \"" << kind << "\"\n";
        return 2;
    }
    const Restored restored = load(from);
    if (!restored.error.empty()) {
        err << "kvobj: " << from << ": " << restored.error << '\n';
        return 1;
    }
    std::ostringstream converted;
    {
        // The conversion is finished and checked in memory before the output path is touched, so a
        // failure here leaves an existing file as it was.
        const auto stream = makeOutput(kind, converted);
        *stream << restored.root.get();
        stream->flush();
        if (!stream->good()) {
            err << "kvobj: " << to << ": cannot write\n";
            return 1;
        }
    }
    // Written beside the output and renamed over it, so a failed write
    // leaves the old file as it was and no part of the new one.
    if (!kv::platform::replaceFile(to, converted.str())) {
        err << "kvobj: " << to << ": cannot write\n";
        return 1;
    }
    return 0;
}

int list(const std::string& path, std::ostream& out, std::ostream& err)
{
    std::string error;
    // listOnDisk writes to `out` only on success, so a failed listing prints just the error line.
    if (!listOnDisk(path, out, error)) {
        err << "kvobj: " << path << ": " << error << '\n';
        return 1;
    }
    if (!out.flush()) {
        err << "kvobj: cannot write the output\n";
        return 1;
    }
    return 0;
}

}  // namespace

const char* kvobjKeyName(uint16_t classID, int32_t key)
{
    // An object of the class is created just to ask its type. A null pointer also fails the cast,
    // so a class that yields no object has no key name.
    const std::unique_ptr<RWCollectable> probe(getRWFactory()->create(classID));
    if (dynamic_cast<const GAttribute*>(probe.get()) == nullptr) return nullptr;
    return attributeKeyName(key);
}

int runKvobj(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    kv::tools::ToolCommandLine commandLine("kvobj",
        "dumps and converts stored objects (portable, binary or endian streams, file saves) and lists on-disk "
        "composite files",
        {"kvobj dump FILE", "kvobj convert --to portable|binary|endian IN OUT", "kvobj ls FILE"},
        {"kvobj dump q30.kvm"},
        "The input's kind is told by its first bytes; a stream is read up to 64 MiB. A failure names the offset "
        "where reading stopped.\n");
    CLI::App& app = commandLine.app();
    app.require_subcommand(1);
    // The options are bound to these variables by reference and filled in by parse. `file` serves
    // as the input of each of the three subcommands.
    std::string file, kind, to;
    CLI::App* dumpCommand = commandLine.addCommand(app, "dump", "prints the stored object tree");
    dumpCommand->add_option("FILE", file, "the stored object")->required();
    CLI::App* convertCommand = commandLine.addCommand(
        app, "convert", "rewrites a stored object in another kind, written beside OUT and renamed over it");
    convertCommand->add_option("--to", kind, "the kind written")
        ->required()
        ->type_name("KIND")
        ->check(CLI::IsMember({"portable", "binary", "endian"}));
    convertCommand->add_option("IN", file, "the stored object")->required();
    convertCommand->add_option("OUT", to, "the file written")->required();
    CLI::App* lsCommand = commandLine.addCommand(app, "ls", "lists an on-disk composite file");
    lsCommand->add_option("FILE", file, "the on-disk file")->required();
    // A status from parse ends the run here, before any subcommand starts.
    if (const std::optional<int> status = commandLine.parse(args, out, err)) return *status;
    try {
        if (dumpCommand->parsed()) return dump(file, out, err);
        if (lsCommand->parsed()) return list(file, out, err);
        // One subcommand is required, so if neither dump nor ls was parsed it is convert.
        return convert(kind, file, to, err);
    } catch (const std::exception& e) {
        err << "kvobj: " << e.what() << '\n';
        return 1;
    }
}
