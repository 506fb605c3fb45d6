/*
 * Turns chosen font files into DIMM storages. Description files are copied whole and each takes a
 * storage, while cartridge and metrics files are gathered in one description that is saved once at
 * the end. install() finds its files by scanning a folder against the selection, installFiles()
 * gets them by path, and both pass each file to take(). The target storage index is shared state:
 * it is kept until a storage has been filled and then looked up again, so the next file or
 * description does not land in the same one.
 */
#include "uiplugin/fonts/GFontFileSet.h"

#include "driverui/GNTDriver.h"
#include "engine/driver/GUIDriver.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/text/TextConversion.h"
#include "uiplugin/fonts/GFontDimmDescription.h"
#include "uiplugin/fonts/GFontFileList.h"
#include "uiplugin/fonts/GPcmReader.h"
#include "uiplugin/fonts/GPfmReader.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

namespace {

constexpr int kFirstDimm = 6, kLastDimm = 9;
constexpr char kDescriptionEnd[] = "KVD";

// The name turned to upper case, as the selection keeps it.
RWWString upperName(const RWWString& name)
{
    // Only a to z are changed, so other letters, such as accented ones, must match exactly between
    // the selection and the folder scan.
    std::u16string text = name.str();
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return RWWString(std::move(text));
}

// Whether the pattern holds the file pattern, letter case aside.
bool namesPattern(const RWWString& pattern, std::u16string_view files)
{
    return kv::platform::foldCase(pattern.str()).find(kv::platform::foldCase(files)) != std::u16string::npos;
}

// The templates a new file of a DIMM storage is named from.
RWWString dimmTemplate(int index)
{
    // Character 7 is the digit: storage 6 gives "kvdim&&1.kvd" and storage 9 gives "kvdim&&4.kvd".
    std::u16string text = u"kvdim&&0.kvd";
    text[7] = static_cast<char16_t>(u'1' + (index - kFirstDimm));
    return RWWString(std::move(text));
}

}  // namespace

// The lookup for m_storageIndex reads m_settings, so m_settings must stay declared before it in
// the class.
GFontFileSet::GFontFileSet(GSheetModel* model)
    : GFeature(model),
      m_settings(GOSFactory::instance() ? GOSFactory::instance()->newSettingsStore(&model->driverObject()) : nullptr),
      m_name(u"New Font Dimm"),
      m_storageIndex(freeDimmStorage())
{ }

GFontFileSet::~GFontFileSet() = default;

int GFontFileSet::freeDimmStorage()
{
    // Without a settings store no storage counts as free, so code that holds a valid index may use
    // m_settings.
    return m_settings ? FindFreeFontStorage(*m_settings, kFirstDimm, kLastDimm) : kNoFontStorage;
}

GFontFileSet::Kind GFontFileSet::kindOf(const RWWString& pattern)
{
    // The order matters for a pattern that holds several kinds: "*.pcm;*.kvd" counts as
    // descriptions.
    if (namesPattern(pattern, u"*.kvd")) return eKind_Description;
    if (namesPattern(pattern, u"*.pcm")) return eKind_Cartridge;
    return eKind_Metrics;
}

std::unique_ptr<GFontDimmDescription> GFontFileSet::newDescription()
{
    // No storage is free for a new description.
    if (storageIndex() == kNoFontStorage) return nullptr;
    // The set's name goes in after the load, so that nothing loaded can replace it.
    auto description = std::make_unique<GFontDimmDescription>(storageIndex(), &model()->driverObject());
    int32_t key = 0;
    (void)description->load(key);
    description->close();
    description->setName(m_name);
    return description;
}

int GFontFileSet::take(Kind kind, const RWWString& path, const RWWString& fileName, GFontDimmDescription* description)
{
    // Null when the model's driver object is not a GUIDriver; the readers are handed the pointer
    // as it is.
    const auto* driver = dynamic_cast<const GUIDriver*>(&model()->driverObject());
    switch (kind) {
    case eKind_Description:
        return storageIndex() != kNoFontStorage && copyDescription(path, fileName) ? 1 : 0;
    case eKind_Cartridge: {
        // A later cartridge that fails keeps what an earlier one added.
        GPcmReader cartridge(path, *description, *this, driver);
        if (!cartridge.convert()) return 0;
        // The cartridge's own name replaces the one set from the dialog.
        m_name = cartridge.cartridgeName();
        return 1;
    }
    case eKind_Metrics:
        break;
    }
    GPfmReader font(path, driver);
    // The font counts as taken only when it converts and the description accepts it. A missing
    // screen font is merely noted, and the answer is still 1.
    if (font.convert() && description->add(font.fontName(), font.selectionString(), font.record())) {
        if (!font.hasScreenFont()) addNoScreenFont(font.displayName());
        return 1;
    }
    // A font whose name was read but which failed later is rejected; one that did not get that far
    // is unreadable.
    if (font.nameRead())
        addRejected(font.displayName());
    else
        addUnreadable(font.displayName());
    return 0;
}

// Called only with a description from newDescription(), which proves that a storage and the
// settings exist. The index is looked up again last, because the enabling needs the old one.
void GFontFileSet::finish(GFontDimmDescription& description)
{
    (void)EnableFontStorage(*m_settings, storageIndex(), 1);
    description.saveIfChanged();
    m_storageIndex = freeDimmStorage();
}

int GFontFileSet::install(const RWWString& folder, const RWWString& pattern)
{
    const Kind kind = kindOf(pattern);
    std::unique_ptr<GFontDimmDescription> description;
    // Copied description files need no shared description, so the pointer stays null for them and
    // take() does not touch it.
    if (kind != eKind_Description) {
        description = newDescription();
        if (!description) return 0;
    }
    GFontFileList files(folder, pattern);
    int result = 0;
    for (int i = 0; i < files.count(); ++i)
        if (isSelected(files.nameAt(i)) && take(kind, files.pathAt(i), files.nameAt(i), description.get())) result = 1;
    // With no font taken the storage is neither enabled nor saved. Copied descriptions have
    // already enabled theirs in copyDescription().
    if (description && result == 1) finish(*description);
    return result;
}

int GFontFileSet::installFiles(const std::vector<RWWString>& paths)
{
    int result = 0;
    // The descriptions first: each takes a storage of its own before the
    // new description is given the next free one.
    std::vector<std::pair<Kind, RWWString>> fonts;
    for (const RWWString& path : paths) {
        // "C:\fonts\Roman.PCM" gives the name "Roman.PCM" and the pattern "*.PCM", a cartridge. A
        // name without a dot gives "*" and is treated as font metrics.
        const std::u16string& text = path.str();
        const size_t slash = text.find_last_of(u"\\/");
        const RWWString fileName(slash == std::u16string::npos ? text : text.substr(slash + 1));
        const size_t dot = fileName.str().rfind(u'.');
        const Kind kind =
            kindOf(RWWString(u"*" + (dot == std::u16string::npos ? std::u16string() : fileName.str().substr(dot))));
        if (kind != eKind_Description)
            fonts.emplace_back(kind, path);
        else if (take(kind, path, fileName, nullptr))
            result = 1;
    }
    if (fonts.empty()) return result;
    const std::unique_ptr<GFontDimmDescription> description = newDescription();
    if (!description) {
        for (const auto& font : fonts)
            addUnreadable(font.second);
        return result;
    }
    int taken = 0;
    // The name is left empty because only the copying of descriptions uses it. One failing font
    // does not stop the others.
    for (const auto& [kind, path] : fonts)
        if (take(kind, path, RWWString(), description.get())) taken = 1;
    if (taken) finish(*description);
    return result | taken;
}

void GFontFileSet::select(const RWWString& fileName) { m_selected.push_back(upperName(fileName)); }

int GFontFileSet::isSelected(const RWWString& fileName) const
{
    const RWWString upper = upperName(fileName);
    return std::find(m_selected.begin(), m_selected.end(), upper) != m_selected.end() ? 1 : 0;
}

void GFontFileSet::clearLists()
{
    m_selected.clear();
    m_unreadable.clear();
    m_rejected.clear();
    m_noScreenFont.clear();
}

int GFontFileSet::storageIndex()
{
    // Only the answer "none free" is looked up again, so a storage released in the meantime is
    // found. A valid index is kept until finish() or copyDescription() renews it.
    if (m_storageIndex == kNoFontStorage) m_storageIndex = freeDimmStorage();
    return m_storageIndex;
}

int GFontFileSet::copyDescription(const RWWString& sourcePath, const RWWString& fileName)
{
    GOSFactory* factory = GOSFactory::instance();
    const int target = storageIndex();
    const auto source = kv::platform::hostPathOf(std::u16string_view(sourcePath.str()));
    const std::optional<std::string> bytes =
        source ? kv::platform::readWholeFile(*source, kTooLarge - 1) : std::optional<std::string>();
    // Only the bare name is used: the copy stays in the driver directory.
    const std::filesystem::path bare = std::filesystem::path(kv::platform::utf16ToUtf8(fileName.str())).filename();
    // The size test must come before the comparison, since size() - 3 would wrap for a shorter
    // file. The ending is compared with letter case, and the names "." and ".." are refused
    // because they stand for directories.
    const bool usable = factory && m_settings && target != kNoFontStorage && bytes && bytes->size() >= 3 &&
        bytes->compare(bytes->size() - 3, 3, kDescriptionEnd) == 0 && !bare.empty() && bare != "." && bare != "..";
    if (usable) {
        RWWString directory, copy;
        factory->driverDirectory(directory);
        std::u16string wanted = directory.str();
        if (!wanted.empty()) wanted += factory->pathSeparator();
        wanted += kv::platform::utf8ToUtf16(bare.string());
        // An existing file is never replaced: a taken name gives way to one
        // made from the storage's template.
        copy = RWWString(wanted);
        if (!factory->createFile(copy)) factory->uniqueFileName(copy, directory, dimmTemplate(target), 1);
        const auto host = copy.isNull() ? std::nullopt : kv::platform::hostPathOf(std::u16string_view(copy.str()));
        if (host && kv::platform::replaceFile(*host, *bytes)) {
            // The storage is enabled only once its path has been recorded, and only then is the
            // next free one looked up.
            if (SetFontStoragePath(*m_settings, target, copy) == 1) {
                (void)EnableFontStorage(*m_settings, target, 1);
                m_storageIndex = freeDimmStorage();
            }
            return 1;
        }
        // The error code form keeps a failed removal from throwing, so the source still reaches
        // the unreadable list.
        std::error_code ec;
        if (host) std::filesystem::remove(*host, ec);
    }
    addUnreadable(sourcePath);
    return 0;
}

RWWString GFontFileSet::at(const std::vector<RWWString>& list, int index)
{
    // An index outside the list gives an empty text, which spares the callers a range check.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : RWWString();
}
