#include "tools/kvobj/KvobjCommand.h"

#include "engine/device/AttributeKeys.h"
#include "engine/device/GAttribute.h"
#include "platform/rw/RWFactory.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWeistream.h"
#include "platform/rw/RWeostream.h"
#include "platform/rw/RWpistream.h"
#include "platform/rw/RWpostream.h"
#include "tools/kvobj/DumpStream.h"
#include "tools/kvobj/ListOnDisk.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

enum Format {
    eFormat_Portable,
    eFormat_Binary,
    eFormat_Endian,
    eFormat_File,
    eFormat_Unknown
};

const char* const kUsage = "usage: kvobj dump FILE | kvobj convert --to portable|binary|endian IN OUT | kvobj ls FILE";

// A portable stream starts with a mark and a decimal line; a binary one with
// a mark and raw bytes; an endian one with "es" and version 1; a file save
// with the 4-byte marker 0x8888.
Format detect(const std::string& bytes)
{
    if (bytes.compare(0, 4, std::string("\x88\x88\x00\x00", 4)) == 0) return eFormat_File;
    if (bytes.compare(0, 3, "es\x01") == 0) return eFormat_Endian;
    if (bytes.empty() || (bytes[0] != ':' && bytes[0] != '@')) return eFormat_Unknown;
    size_t i = 1;
    if (i < bytes.size() && bytes[i] == '-') ++i;
    const size_t digits = i;
    while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])))
        ++i;
    if (i > digits && i < bytes.size() && bytes[i] == '\n') return eFormat_Portable;
    return eFormat_Binary;
}

// Attributes show their key's name; other objects' keys are plain numbers.
const char* attributeKey(uint16_t classID, int32_t key)
{
    const std::unique_ptr<RWCollectable> probe(getRWFactory()->create(classID));
    if (dynamic_cast<const GAttribute*>(probe.get()) == nullptr) return nullptr;
    return attributeKeyName(key);
}

struct Restored {
    std::unique_ptr<RWCollectable> root;
    std::string error;
};

template <class Stream>
Restored restoreFrom(const std::string& bytes)
{
    std::istringstream in(bytes);
    Stream stream(in);
    Restored result {std::unique_ptr<RWCollectable>(recursiveRestoreFrom(stream)), {}};
    if (stream.fail()) result.error = stream.failReason() + " at offset " + std::to_string(stream.failOffset());
    return result;
}

Restored restoreFile(const std::string& path)
{
    RWFile file(path.c_str(), "rb");
    Restored result {std::unique_ptr<RWCollectable>(recursiveRestoreFrom(file)), {}};
    if (file.Error())
        result.error = (file.failReason().empty() ? std::string("cannot read") : file.failReason()) + " at offset " +
            std::to_string(file.failOffset());
    return result;
}

// Reads the stored object in `path`; on failure `error` holds the reason.
Restored load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {nullptr, "cannot open the file"};
    const std::string bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    switch (detect(bytes)) {
    case eFormat_Portable:
        return restoreFrom<RWpistream>(bytes);
    case eFormat_Binary:
        return restoreFrom<RWbistream>(bytes);
    case eFormat_Endian:
        return restoreFrom<RWeistream>(bytes);
    case eFormat_File:
        return restoreFile(path);
    case eFormat_Unknown:
        break;
    }
    return {nullptr, "not a stored object at offset 0"};
}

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
    stream.setKeyNamer(attributeKey);
    stream << restored.root.get();
    stream.print(out);
    return 0;
}

int convert(const std::string& kind, const std::string& from, const std::string& to, std::ostream& err)
{
    std::ostringstream bytes;
    if (makeOutput(kind, bytes) == nullptr) {
        err << "kvobj: unknown stream kind \"" << kind << "\"\n";
        return 2;
    }
    const Restored restored = load(from);
    if (!restored.error.empty()) {
        err << "kvobj: " << from << ": " << restored.error << '\n';
        return 1;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    {
        const auto stream = makeOutput(kind, out);
        *stream << restored.root.get();
        stream->flush();
        if (!stream->good()) {
            err << "kvobj: " << to << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}

int list(const std::string& path, std::ostream& out, std::ostream& err)
{
    std::string error;
    if (!listOnDisk(path, out, error)) {
        err << "kvobj: " << path << ": " << error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int runKvobj(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        if (args.size() == 2 && args[0] == "dump") return dump(args[1], out, err);
        if (args.size() == 2 && args[0] == "ls") return list(args[1], out, err);
        if (args.size() == 5 && args[0] == "convert" && args[1] == "--to")
            return convert(args[2], args[3], args[4], err);
    } catch (const std::exception& e) {
        err << "kvobj: " << e.what() << '\n';
        return 1;
    }
    err << kUsage << '\n';
    return 2;
}
