/*
 * Wraps each input as the version resource of a one-byte module file and reads it back through
 * GFileVersionInfo. The module is made once per process, while its resource file is rewritten by
 * each run before the reader is constructed. The checks compare the reader's answers with each
 * other rather than with expected texts, because the input is arbitrary. A broken check aborts,
 * which the fuzzer reports as a crash.
 */
#include "tests/fuzz/VersionInfoFuzz.h"

#include "platform/resources/ResourceFile.h"
#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"
#include "uiplugin/sheet/GFileVersionInfo.h"
#include "uiplugin/sheet/GVersionStrings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kv::fuzz {
namespace {

// A module file of this process, whose compiled resources each run
// replaces; its folder goes with the process.
struct FuzzedModule {
    // The process id in the folder's name keeps fuzzers running side by side from overwriting each
    // other's files.
    FuzzedModule()
        : folder(std::filesystem::temp_directory_path() / ("kv-fuzz-version-" + std::to_string(getpid()))),
          file(folder / "fuzzed.dll")
    {
        std::filesystem::create_directories(folder);
        std::ofstream(file, std::ios::binary).put('\0');
    }
    ~FuzzedModule()
    {
        // The overload taking an error code does not throw on a failed removal, which would end
        // the process if it left the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::filesystem::path file;
};

const std::filesystem::path& moduleFile()
{
    // Built on the first call and destroyed at normal process exit, which removes the folder.
    static const FuzzedModule module;
    return module.file;
}

void check(bool condition)
{
    if (!condition) std::abort();
}

// Joins the texts into one string so that two readers can be compared at once. Without a block of
// strings it answers an empty string.
std::string textsOf(const GFileVersionInfo& info)
{
    GVersionStrings strings;
    if (!info.allStrings(strings, -1)) return {};
    std::u16string all;
    for (const RWWString* text :
        {&strings.comments, &strings.companyName, &strings.fileDescription, &strings.fileVersion, &strings.internalName,
            &strings.legalCopyright, &strings.legalTrademarks, &strings.originalFilename, &strings.privateBuild,
            &strings.productName, &strings.productVersion, &strings.specialBuild}) {
        all += text->str();
        // The separator keeps neighbouring fields apart: "ab" followed by "" would otherwise equal
        // "a" followed by "b".
        all += u'|';
    }
    return kv::platform::utf16ToUtf8(all);
}

}  // namespace

void fuzzVersionInfo(const uint8_t* data, size_t size)
{
    kv::platform::ResourceEntry entry;
    entry.type.id = RT_VERSION.id;
    entry.name.id = 1;
    entry.data.assign(data, data + size);
    const std::vector<uint8_t> compiled = kv::platform::writeResourceFile({entry});
    {
        // The inner scope closes the file, and so flushes it, before the reader below opens the
        // module.
        std::ofstream out(kv::platform::resourceFileFor(moduleFile()), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(compiled.data()), static_cast<std::streamsize>(compiled.size()));
    }
    GFileVersionInfo info(RWWString(kv::platform::utf8ToUtf16(moduleFile().string())));
    if (!info.hasBlock()) {
        check(info.translationCount() == 0 && info.fixedInfo() == nullptr && info.kind() == 0);
        RWWString text;
        check(info.fileVersion(text) == 0 && text.str().empty());
    } else {
        check(info.kind() == GFileVersionInfo::eKind_16Bit || info.kind() == GFileVersionInfo::eKind_32Bit);
        VS_FIXEDFILEINFO fixed {};
        // The two ways to the fixed information must agree: the copy succeeds exactly when the
        // pointer is not null.
        check((info.copyFixedInfo(fixed) == 1) == (info.fixedInfo() != nullptr));
        // Tables can be long: a sample of them is enough.
        const uint32_t count = std::min<uint32_t>(info.translationCount(), 8);
        for (uint32_t i = 0; i < count; ++i) {
            check(info.selectTranslation(static_cast<int32_t>(i)) == 1);
            GVersionTranslation pair;
            // Index -1 stands for the selected translation, so this depends on the selection made
            // just before.
            check(info.translationAt(pair, -1) == 1 && pair == info.currentTranslation());
            RWWString name;
            pair.languageName(name);
            pair.codePageName(name);
            (void)textsOf(info);
        }
        // Valid indexes end at the count less one, so the count itself must be refused, even when
        // it is 0.
        check(info.selectTranslation(static_cast<int32_t>(info.translationCount())) == 0);
    }
    GFileVersionInfo copy;
    // The copy is made after the selections above, so it must carry over the selected translation
    // as well as the block.
    copy = info;
    check(copy.hasBlock() == info.hasBlock() && copy.translationCount() == info.translationCount());
    check(copy.currentTranslation() == info.currentTranslation());
    check(textsOf(copy) == textsOf(info));
}

}  // namespace kv::fuzz
