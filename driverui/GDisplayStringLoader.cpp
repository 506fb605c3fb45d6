/*
 * Resolves a display string to text in steps: its own default text is widened first, and a string
 * resource replaces it only when one actually loads. text() picks the source and calls
 * loadFromLibrary or loadFromModule; the former finishes through the latter once the library is
 * mapped. The loader keeps only borrowed pointers, so the module and the display string must
 * outlive each call.
 */
#include "driverui/GDisplayStringLoader.h"

#include "engine/attributes/GDisplayString.h"
#include "engine/foundation/StringConversion.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <filesystem>
#include <string>

namespace {

// LoadStringW's buffer: 255 characters and the terminating zero.
constexpr int kLoaderBufferChars = 256;

// The driver directory, as the spooler names it; empty when it does not answer.
std::u16string loaderDriverDirectory()
{
    // The call is told two bytes fewer than the array holds, so the last pair stays zero and the
    // loop finds an end even in a completely filled buffer.
    BYTE buffer[2 * MAX_PATH + 2] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer, sizeof buffer - 2, &needed)) return {};
    std::u16string directory;
    for (size_t i = 0; i + 1 < sizeof buffer; i += 2) {
        // Joins two bytes, low byte first: 0x43 then 0x00 gives 0x0043, 'C'.
        const auto c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (c == u'\0') break;
        directory.push_back(c);
    }
    return directory;
}

// A library name that names a file and nothing else: no folder, no climbing.
bool loaderPlainName(const std::u16string& name)
{
    // The colon is refused as well as both slashes, because "C:name" would otherwise leave the
    // driver directory without any separator.
    return !name.empty() && name.find_first_of(u"\\/:") == std::u16string::npos && name != u"." && name != u"..";
}

}  // namespace

GDisplayStringLoader::GDisplayStringLoader(HMODULE module, const GDisplayString* displayString)
    : m_module(module), m_displayString(displayString)
{ }

RWWString GDisplayStringLoader::text()
{
    if (m_displayString == nullptr) return RWWString();
    RWWString text;
    (void)NarrowToWide(m_displayString->text(), text);
    const uint16_t id = m_displayString->id();
    // Id 0 means no resource is named, so the default text is the answer.
    if (id == 0) return text;
    RWWString loaded;
    // A named library excludes the module: when it does not load or lacks the id, the default text
    // stays and m_module is not tried.
    if (!m_displayString->secondText().isNull()) {
        if (loadFromLibrary(m_displayString->secondText().data(), id, loaded) != 0) text = loaded;
    } else if (m_module != nullptr && loadFromModule(m_module, id, loaded) != 0) {
        text = loaded;
    }
    return text;
}

RWWString GDisplayStringLoader::textOf(const GDisplayString* displayString)
{
    m_displayString = displayString;
    return text();
}

int GDisplayStringLoader::loadFromModule(HMODULE module, uint16_t id, RWWString& text)
{
    if (module == nullptr) return 0;
    char16_t buffer[kLoaderBufferChars] = {};
    const int count = LoadStringW(module, id, buffer, kLoaderBufferChars);
    // The characters are copied out of the local buffer, so the text stays valid after
    // loadFromLibrary frees the library.
    text = RWWString(buffer);
    return count;
}

int GDisplayStringLoader::loadFromLibrary(const char* libraryName, uint16_t id, RWWString& text)
{
    RWWString name;
    if (libraryName == nullptr || NarrowToWide(libraryName, name) != 1 || !loaderPlainName(name.str())) return 0;
    const std::u16string directory = loaderDriverDirectory();
    if (directory.empty()) return 0;
    const std::filesystem::path path =
        std::filesystem::path(kv::platform::utf16ToUtf8(directory)) / kv::platform::utf16ToUtf8(name.str());
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (library == nullptr) return 0;
    const int count = loadFromModule(library, id, text);
    FreeLibrary(library);
    return count;
}
