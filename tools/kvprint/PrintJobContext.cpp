#include "tools/kvprint/PrintJobContext.h"

#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GTextGraphic.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GPrinter.h"
#include "engine/driver/MakeWatermarkPattern.h"
#include "engine/driver/WatermarkDescription.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MIterator.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/raster/GRasterPaint.h"
#include "engine/graphics/GState.h"
#include "engine/host/HostServerKey.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tools/kvprint/PageCommands.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/TextSetter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvprint {

namespace {

constexpr int16_t kLetter = 1;
// A user's form is the paper code 0x4000 + its position among the forms.
constexpr uint16_t kFirstUserFormCode = 0x4000;
constexpr int16_t kResolution = 600;
// The watermark's size and the name its definition is stored under.
constexpr int16_t kWatermarkPoints = 72;
constexpr const char* kWatermarkName = "kvprint";
// The watermark's pattern copy with a transparent pattern (an extended code:
// the transparent mode in the high byte), so that the page shows through
// the pattern's white pixels.
constexpr uint16_t kTransparentPatternCopy = 0xA0F0;
constexpr int32_t kExtendedCode = 1;

// Puts a value attribute in place of the tree's own of that key.
void putValue(MPersistentObject& tree, int32_t key, int16_t value)
{
    delete tree.removeByKey(key);
    tree.insert(new GValueAttribute(value, key));
}

// A direct child group of the tree, made when missing.
MPersistentObject& groupIn(GAttributeComposite& tree, int32_t key)
{
    if (MPersistentObject* group = DevModeSettings::child(&tree, key); group != nullptr && group->isComposite())
        return *group;
    delete tree.removeByKey(key);
    auto* group = new GAttributeComposite(key);
    tree.insert(group);
    return *group;
}

}  // namespace

PrintJobContext::PrintJobContext(const kv::host::HostServerKey& key, DocumentValues documentValues,
    DocumentGroups documentGroups, std::optional<WatermarkChoice> watermark)
    : m_documentValues(std::move(documentValues)),
      m_documentGroups(std::move(documentGroups)),
      m_watermark(std::move(watermark))
{
    setPrinterName(key.printerName());
    setDriverName(key.driverName());
    setPortName(key.portName());
}

PrintJobContext::~PrintJobContext() = default;

void PrintJobContext::refreshApplicationFlags() { setApplicationFlags(0); }

void PrintJobContext::updateMediaSettings() { }

// Without a DEVMODE: the job settings (one uncollated copy), the document
// group (portrait Letter at 600 dpi, in colour: the generators take 0 under
// key 277 for colour output), the page group (one page copy) and the
// printer's copy support; kvprint's own values on top.
GAttributeComposite* PrintJobContext::newSettings()
{
    if (m_devMode) return devModeSettings();
    auto* tree = new GAttributeComposite(0);
    auto* job = new GAttributeComposite(eAttr_JobSettings);
    job->insert(new GValueAttribute(1, eAttr_Copies));
    job->insert(new GValueAttribute(0, eAttr_Collate));
    tree->insert(job);
    auto* document = new GState(eAttr_DocumentSettings);
    document->insert(new GValueAttribute(0, eAttr_Orientation));
    document->insert(new GValueAttribute(kLetter, eAttr_PaperSize));
    document->insert(new GValueAttribute(kResolution, eAttr_XResolution));
    document->insert(new GValueAttribute(kResolution, eAttr_YResolution));
    document->insert(new GValueAttribute(0, eAttr_GrayscaleOutput));
    tree->insert(document);
    auto* page = new GState(eAttr_PageSettings);
    page->insert(new GValueAttribute(1, eAttr_PageCopies));
    tree->insert(page);
    auto* printer = new GAttributeComposite(eAttr_PrinterOptions);
    printer->insert(new GValueAttribute(0, eAttr_CollationAvailable));
    tree->insert(printer);
    addOwnChoices(*tree, *job, *document);
    return tree;
}

GAttributeComposite* PrintJobContext::devModeSettings()
{
    const GAttributeComposite* held = m_devMode->settings();
    std::unique_ptr<GAttributeComposite> tree(
        held != nullptr ? dynamic_cast<GAttributeComposite*>(held->deepCopy()) : defaultSettings());
    if (!tree) return nullptr;
    // The printer's options and stored groups are the printer's, whatever a
    // DEVMODE says of them.
    const std::unique_ptr<GAttributeComposite> printer(defaultSettings());
    for (const int32_t key : {eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings}) {
        delete tree->removeByKey(key);
        if (const MPersistentObject* group = DevModeSettings::child(printer.get(), key))
            tree->insert(group->deepCopy());
    }
    addUserFormSizes(*tree);
    DevModeSettings::copyDocumentValuesIntoGroups(*tree);
    addOwnChoices(*tree, groupIn(*tree, eAttr_JobSettings), groupIn(*tree, eAttr_DocumentSettings));
    return tree.release();
}

void PrintJobContext::addOwnChoices(GAttributeComposite& tree, MPersistentObject& job, MPersistentObject& document)
{
    for (const auto& [key, value] : m_documentValues)
        putValue(document, key, value);
    for (const auto& [groupKey, values] : m_documentGroups) {
        auto* group = new GAttributeComposite(groupKey);
        for (const auto& [key, value] : values)
            group->insert(new GValueAttribute(value, key));
        delete document.removeByKey(groupKey);
        document.insert(group);
    }
    if (!m_watermark) return;
    // The job chooses a stored watermark definition by name.
    auto* choice = new GAttributeComposite(eAttr_WatermarkChoice);
    choice->insert(new GValueAttribute(m_watermark->firstPageOnly ? 1 : 0, eAttr_WatermarkPages));
    choice->insert(new GValueAttribute(0, eAttr_WatermarkKind));
    choice->insert(new GStringAttribute(kWatermarkName, eAttr_WatermarkName));
    delete job.removeByKey(eAttr_WatermarkChoice);
    job.insert(choice);
    auto* definition = new GAttributeComposite(0);
    definition->insert(new GStringAttribute(kWatermarkName, eAttr_WatermarkDefinitionName));
    definition->insert(new GStringAttribute(m_watermark->text.c_str(), eAttr_WatermarkText));
    definition->insert(new GStringAttribute("DejaVu Sans", eAttr_WatermarkFont));
    for (const auto& [key, value] : DocumentValues {{eAttr_WatermarkCharSet, 1}, {eAttr_WatermarkFontStyle, 0},
             {eAttr_WatermarkValue390, kWatermarkPoints}, {eAttr_WatermarkRed, m_watermark->red},
             {eAttr_WatermarkGreen, m_watermark->green}, {eAttr_WatermarkBlue, m_watermark->blue},
             {eAttr_WatermarkShade, m_watermark->shade}})
        definition->insert(new GValueAttribute(value, key));
    auto* list = new GAttributeComposite(eAttr_WatermarkList);
    list->insert(definition);
    auto* stored = new GAttributeComposite(eAttr_StoredDefinitions);
    stored->insert(list);
    delete tree.removeByKey(eAttr_StoredDefinitions);
    tree.insert(stored);
}

std::optional<std::string> PrintJobContext::takeDevMode(const std::vector<uint8_t>& devmode)
{
    if (devmode.size() < DevModeLayout::kPublicSize) return "it is shorter than a DEVMODE's public part";
    const auto* given = reinterpret_cast<const DEVMODEW*>(devmode.data());
    // The spooler's driver of a model is named after the model's printer: a
    // DEVMODE the driver made carries that name, by which its private
    // settings are known as this driver's.
    if (const GPrinter* device = printer(); device != nullptr && !device->name().isNull())
        setDriverName(RWWString(kv::platform::utf8ToUtf16(device->name().data())));
    // The printer's options (collation among them) are known before the
    // DEVMODE is: they decide which of its requests the printer can meet.
    if (const std::unique_ptr<GAttributeComposite> printer(defaultSettings()); printer)
        if (auto* options =
                dynamic_cast<GAttributeComposite*>(DevModeSettings::child(printer.get(), eAttr_PrinterOptions)))
            (void)reconcileSettings(options);
    auto taker = std::make_unique<GNTDevMode>(*this, nullptr);
    // A DEVMODE of this driver and format brings its settings: when they do
    // not unpack it is damaged, and printing its public fields alone would
    // hide that.
    if (taker->isEqual(given) == 1 && std::unique_ptr<GAttributeComposite>(taker->unpackSettings(given)) == nullptr)
        return "its private settings are damaged";
    if (taker->mergeFrom(given) != 1) return "the driver refused it";
    m_devMode = std::move(taker);
    takeJobSettings(devModeSettings());
    return std::nullopt;
}

RWWString& PrintJobContext::dataFilePath(RWWString& path) { return path = RWWString(); }

const std::vector<PrintJobContext::MachineForm>& PrintJobContext::machineForms()
{
    if (m_forms) return *m_forms;
    m_forms.emplace();
    HANDLE server = nullptr;
    if (!OpenPrinterW(nullptr, &server, nullptr)) return *m_forms;
    DWORD needed = 0, count = 0;
    (void)EnumFormsW(server, 1, nullptr, 0, &needed, &count);
    std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    if (needed != 0 && EnumFormsW(server, 1, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed, &count) &&
        size_t {count} * sizeof(FORM_INFO_1W) <= buffer.size() * sizeof(uint64_t)) {
        const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            m_forms->push_back({forms[i].pName ? std::u16string(forms[i].pName) : std::u16string(), forms[i].Size.cx,
                forms[i].Size.cy, (forms[i].Flags & FORM_BUILTIN) != 0});
    }
    (void)ClosePrinter(server);
    return *m_forms;
}

void PrintJobContext::addUserFormSizes(GAttributeComposite& tree)
{
    MPersistentObject& list = groupIn(tree, eAttr_CustomPaperSizes);
    list.clear();
    const std::vector<MachineForm>& forms = machineForms();
    for (size_t i = 0; i < forms.size(); ++i) {
        if (forms[i].builtIn) continue;
        list.insert(new GCustomMediaSize(static_cast<int16_t>(kFirstUserFormCode + i),
            RWCString(kv::platform::utf16ToUtf8(forms[i].name).c_str()), GCustomMediaSize::eUnit_Micrometre,
            static_cast<uint32_t>(std::min(forms[i].width, forms[i].height)),
            static_cast<uint32_t>(std::max(forms[i].width, forms[i].height)), 0));
    }
}

uint32_t PrintJobContext::formCount() { return static_cast<uint32_t>(machineForms().size()); }

RWWString PrintJobContext::formName(uint32_t index)
{
    const std::vector<MachineForm>& forms = machineForms();
    return index < forms.size() ? RWWString(forms[index].name.c_str()) : RWWString();
}

// Every form of the machine is taken: the sheet that named it offered it
// against the printer's sizes, and a built-in form the model does not map
// gives the default paper.
int PrintJobContext::isFormOffered(uint32_t index, int16_t, int16_t, int16_t, int)
{
    return index < machineForms().size() ? 1 : 0;
}

int32_t PrintJobContext::mapResourceID(uint16_t position, uint16_t* code)
{
    const std::vector<MachineForm>& forms = machineForms();
    if (code == nullptr || position < 1 || position > forms.size()) return 0;
    if (forms[position - 1u].builtIn) return GJobContext::mapResourceID(position, code);
    *code = static_cast<uint16_t>(kFirstUserFormCode + position - 1);
    return 1;
}

int32_t PrintJobContext::unmapResourceID(uint16_t code, uint16_t* position)
{
    if (position == nullptr) return 0;
    if (code < kFirstUserFormCode) return GJobContext::unmapResourceID(code, position);
    const size_t index = code - kFirstUserFormCode;
    const std::vector<MachineForm>& forms = machineForms();
    if (index >= forms.size() || forms[index].builtIn) return 0;
    *position = static_cast<uint16_t>(index + 1);
    return 1;
}

GAttributeComposite* PrintJobContext::defaultSettings()
{
    const GConfiguration* config = configuration();
    const MPersistentObject* defaults = config != nullptr ? config->findByKey(eAttr_DefaultSettings) : nullptr;
    std::unique_ptr<MPersistentObject> copy(defaults != nullptr ? defaults->deepCopy() : nullptr);
    auto* tree = dynamic_cast<GAttributeComposite*>(copy.get());
    if (tree == nullptr) return new GAttributeComposite(eAttr_NamedSettingsValues);
    copy.release();
    tree->setKey(eAttr_NamedSettingsValues);
    return tree;
}

void PrintJobContext::printBackSidesByHand()
{
    m_firstHalfMarker = true;
    GConfiguration* printer = configuration();
    if (printer == nullptr) return;
    for (const auto& [key, value] : DocumentValues {{eAttr_DuplexUnit, 0}, {eAttr_PrintOnBackSide, 3}})
        SetAttributeNumber(printer, key, value);
}

GServerKey* PrintJobContext::key() { return new kv::host::HostServerKey(printerName(), driverName(), portName()); }

GAttributeComposite* PrintJobContext::documentSettings() { return settings(); }

uint32_t PrintJobContext::createWatermarkFont(const WatermarkDescription& description, const GPoint& paperSize)
{
    // The definition's angle: 1 lays the text along the paper's diagonal,
    // from the lower left; another mode takes its own angle in degrees.
    m_watermarkDegrees = static_cast<int16_t>(description.value394);
    if (description.value393 == 1)
        m_watermarkDegrees = paperSize.x() > 0
            ? static_cast<int16_t>(
                  std::atan2(static_cast<double>(paperSize.y()), paperSize.x()) * 180.0 / std::numbers::pi)
            : 0;
    if (!m_watermarkFonts) {
        m_watermarkFonts = std::make_unique<SampleFonts>(this);
        m_watermarkSetter = std::make_unique<TextSetter>(*m_watermarkFonts);
    }
    // A negative height is the characters' em in device pixels.
    m_watermarkEm = static_cast<int16_t>(std::clamp(-description.height, 1, 0x7FFF));
    return 1;
}

GCommand* PrintJobContext::makeWatermarkCommand(
    const RWWString& text, uint32_t font, const GRGBColor& color, const GMedia& media, int32_t)
{
    if (font == 0 || !m_watermarkSetter || text.length() == 0) return nullptr;
    const FontStyle style;
    const std::u16string_view codes(text.str());
    const int32_t width = m_watermarkSetter->width(style, m_watermarkEm, codes);
    const GPoint paper = media.paperSize();
    const GPoint origin = media.printableOrigin();
    // The run's middle on the sheet's middle: from there half the run back
    // along its baseline and a quarter em down from it.
    GTextGraphic* command = nullptr;
    if (m_watermarkDegrees == 0) {
        const int32_t x = (paper.x() - width) / 2 - origin.x();
        const int32_t baseline = (paper.y() + m_watermarkEm / 2) / 2 - origin.y();
        command = m_watermarkSetter->run(style, m_watermarkEm, codes, x, baseline);
    } else {
        const double turn = m_watermarkDegrees * std::numbers::pi / 180.0;
        const double half = width / 2.0, drop = m_watermarkEm / 4.0;
        const auto x =
            static_cast<int32_t>(std::lround(paper.x() / 2.0 - half * std::cos(turn) + drop * std::sin(turn)));
        const auto baseline =
            static_cast<int32_t>(std::lround(paper.y() / 2.0 + half * std::sin(turn) + drop * std::cos(turn)));
        command = m_watermarkSetter->turnedRun(
            style, m_watermarkEm, codes, x - origin.x(), baseline - origin.y(), m_watermarkDegrees);
    }
    // The run's text fills with the watermark pattern instead of a colour,
    // drawn over the page as a shading of the printer's own is: only its
    // coloured pixels mark the page.
    std::unique_ptr<MIterator> runs(command->newIterator());
    while (runs && ++*runs) {
        const auto* run = dynamic_cast<const GCommand*>(runs->key());
        if (auto* bundle = run != nullptr ? dynamic_cast<GGraphicBundle*>(run->state()) : nullptr) {
            bundle->setBrush(new GBrush(new GRasterPaint(MakeWatermarkPattern(color), 0, 1), 0));
            bundle->setRasterOperation(new GRasterOperation(kTransparentPatternCopy, kExtendedCode, 0));
        }
    }
    // Over the whole sheet, whatever clip the page's last command left.
    clipToPageWhereUnclipped(*command);
    return command;
}

void PrintJobContext::releaseWatermarkFont(uint32_t* font)
{
    if (font != nullptr) *font = 0;
}

}  // namespace kvprint
