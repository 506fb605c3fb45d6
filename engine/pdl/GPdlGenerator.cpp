#include "engine/pdl/GPdlGenerator.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/device/DocumentChannel.h"
#include "engine/device/GMedia.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/graphics/GClip.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/attributes/SettingReader.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <array>

namespace {

// Ternary raster operations of the mix codes 1 to 16, the pen as the
// pattern operand; the merge-pen-not code gives 0xFC.
constexpr std::array<uint8_t, 16> kBaseMixTable = {
    0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFC, 0xFF};

}  // namespace

GPdlGenerator::GPdlGenerator(const RWCString& name, GState* defaultState, GConfiguration* configuration,
    const int32_t& key, const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode)
    : MPersistentClass(name, defaultState, configuration, key, addOnListKey, addOnKind, addOnMode)
{ }

GPdlGenerator::GPdlGenerator(const GPdlGenerator& other)
    : MPersistentClass(other),
      m_documentOpen(other.m_documentOpen),
      m_scanLineBlockOpen(other.m_scanLineBlockOpen),
      m_pathNesting(other.m_pathNesting),
      m_clipPathPending(other.m_clipPathPending)
{ }

GPdlGenerator& GPdlGenerator::operator=(const GPdlGenerator& other)
{
    if (this == &other || !isDifferent(&other)) return *this;
    GPeripheralComposite::operator=(other);
    m_documentOpen = other.m_documentOpen;
    m_scanLineBlockOpen = other.m_scanLineBlockOpen;
    m_pathNesting = other.m_pathNesting;
    m_clipPathPending = other.m_clipPathPending;
    m_fontNameSerial = 0;
    m_fontUseClock = 0;
    m_jobContext = nullptr;
    setFontBookkeeping(nullptr, nullptr);
    return *this;
}

GPdlGenerator::~GPdlGenerator() = default;

bool GPdlGenerator::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* generator = dynamic_cast<const GPdlGenerator*>(other);
    return generator != nullptr && GPeripheralComposite::isEquivalent(other) &&
        generator->m_documentOpen == m_documentOpen && generator->m_scanLineBlockOpen == m_scanLineBlockOpen &&
        generator->m_pathNesting == m_pathNesting && generator->m_clipPathPending == m_clipPathPending;
}

GCommand* GPdlGenerator::process(GCommand* command)
{
    if (command == nullptr) return nullptr;
    MHandle<GCommand> held(command);
    const RWClassID id = command->isA();
    const bool linksFirst = id == ClassID::GDocumentEnd || id == ClassID::GPageEnd;
    const auto passLinks = [&] {
        for (uint32_t i = 0; i < chain().entries(); ++i)
            if (GPeripheral* each = link(i)) held = MHandle<GCommand>(each->process(held.get()));
    };
    if (linksFirst) passLinks();
    GCommand* visited = held.get();
    const uint16_t status = visited->accept(this);
    if (status != 0)
        held = MHandle<GCommand>(new GErrorCommand(status, visited, 0));
    else if (!linksFirst)
        passLinks();
    GCommand* result = held.get();
    (void)held.reset(nullptr);
    return result;
}

void GPdlGenerator::configurationChanged(GPeripheral* changed)
{
    shareStates();
    GPeripheralComposite::configurationChanged(changed);
}

void GPdlGenerator::reset()
{
    GPeripheralComposite::reset();
    startFonts();
}

uint16_t GPdlGenerator::visitDocumentStart(GDocumentStart* object) { return beginDocument(object); }

uint16_t GPdlGenerator::visitPageStart(GPageStart*) { return 0; }

void GPdlGenerator::releaseFontMemory(uint32_t bytes) { (void)m_fontMemory.release(bytes); }

void GPdlGenerator::reserveFontMemory(uint32_t bytes) { (void)m_fontMemory.consume(bytes); }

uint8_t GPdlGenerator::fontDownloadKind(const GFont&) { return 1; }

uint8_t GPdlGenerator::queryFont(
    const GFontInfo&, int32_t, int32_t, const char*& mapping, int32_t, int32_t, const GDeviceFontDescription*& match)
{
    mapping = nullptr;
    match = nullptr;
    return 1;
}

uint16_t GPdlGenerator::mixToRop3(uint16_t mix) const { return kBaseMixTable[(mix - 1u) & 15u]; }

int16_t GPdlGenerator::printableExtent(int16_t printable, float scale)
{
    const float extent = static_cast<float>(printable) / scale;
    if (!(extent >= 0.0f) || extent > static_cast<float>(kLargestPageExtent))
        return static_cast<int16_t>(kLargestPageExtent);
    return static_cast<int16_t>(extent);
}

std::optional<uint8_t> GPdlGenerator::rasterComponentBits(uint8_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1:
        return 1;
    case 4:
        return 4;
    case 8:
    case 24:
        return 8;
    default:
        return std::nullopt;
    }
}

GScaleFactors GPdlGenerator::pageScale()
{
    GState* graphic = stateComposite(eAttr_GraphicState);
    const auto* transform = graphic != nullptr
        ? dynamic_cast<const GTransformAttribute*>(graphic->findByClassID(ClassID::GTransformAttribute))
        : nullptr;
    GScaleFactors scale = transform != nullptr ? transform->scale() : GScaleFactors();
    if (scale.x() == 0.0f) scale.setX(1.0f);
    if (scale.y() == 0.0f) scale.setY(1.0f);
    return scale;
}

bool GPdlGenerator::rasterClipRectangle(const GMedia* media, GRect& rectangle)
{
    auto width = static_cast<int16_t>(kLargestPageExtent);
    auto height = static_cast<int16_t>(kLargestPageExtent);
    if (media != nullptr) {
        const GScaleFactors scale = pageScale();
        width = printableExtent(media->printableSize().x(), scale.x());
        height = printableExtent(media->printableSize().y(), scale.y());
    }
    rectangle = GRect(0, 0, width, height);
    GState* graphic = stateComposite(eAttr_GraphicState);
    const auto* clip = graphic != nullptr ? dynamic_cast<const GClip*>(graphic->findKindOf(ClassID::GClip)) : nullptr;
    GRect box;
    if (clip == nullptr || clip->clipRegion() == GClip::eRegion_Exterior || clip->boundingBox(box) == 0) return true;
    rectangle = IntersectRects(box, rectangle);
    return !rectangle.isEmpty();
}

// The current graphic state object is shared with the printer and the
// generator's links, so its contents are replaced rather than the object
// itself.
void GPdlGenerator::startPageGraphicState()
{
    GState* graphic = stateComposite(eAttr_GraphicState);
    if (graphic == nullptr) return;
    const auto* defaults =
        defaultState() != nullptr ? dynamic_cast<GState*>(defaultState()->findByKey(eAttr_GraphicState)) : nullptr;
    if (defaults != nullptr && defaults != graphic) {
        graphic->clear();
        for (uint32_t i = 0; i < defaults->children().length(); ++i)
            graphic->insert(defaults->childAt(i)->deepCopy());
    } else if (defaults == nullptr) {
        for (uint32_t i = graphic->children().length(); i-- > 0;) {
            GAttribute* child = graphic->childAt(i);
            if (child->isA() == ClassID::GTransformAttribute) continue;
            delete graphic->remove(child);
        }
    }
    GState* page = stateComposite(eAttr_PageState);
    if (page == nullptr) return;
    if (const auto* transform = dynamic_cast<GAttribute*>(page->findByClassID(ClassID::GTransformAttribute))) {
        graphic->insert(transform->copy());
        if (auto* filed = dynamic_cast<GAttribute*>(graphic->findByClassID(ClassID::GTransformAttribute)))
            filed->setChanged(1);
    }
}

bool GPdlGenerator::hasBang(const RWCString&) const { return false; }

// The channel helper never takes a channel the command brings as this
// generator's own, so a generator that made the channel of an earlier
// document does not close another device's channel later.
uint16_t GPdlGenerator::beginDocument(GDocumentStart* start)
{
    if (start == nullptr) return kNoChannelStatus;
    m_documentOpen = 1;
    m_jobContext = start->jobContext();
    startFonts();
    if (OpenDocumentChannel(*this, *start) != 0) return kNoChannelStatus;
    const std::optional<int32_t> memory = SettingNumber(SettingEntry(configuration(), eAttr_AvailableMemory));
    if (memory)
        (void)m_fontMemory.reset(static_cast<uint32_t>(*memory) * kBytesPerMemoryUnit);
    else
        (void)m_fontMemory.clearUsage();
    return 0;
}

GDeviceFontListComposite* GPdlGenerator::deviceFontList()
{
    m_deviceFonts = dynamic_cast<GDeviceFontListComposite*>(SettingEntry(configuration(), eAttr_DeviceFontLists));
    if (m_deviceFonts == nullptr) {
        m_madeFontLists.push_back(std::make_unique<GDeviceFontListComposite>());
        m_deviceFonts = m_madeFontLists.back().get();
    }
    return m_deviceFonts;
}

void GPdlGenerator::renewFontBookkeeping() { setFontBookkeeping(nullptr, nullptr); }

void GPdlGenerator::startFonts()
{
    renewFontBookkeeping();
    m_deviceFonts = nullptr;
    m_madeFontLists.clear();
}

void GPdlGenerator::clearJobFlags()
{
    m_documentOpen = 0;
    m_scanLineBlockOpen = 0;
    m_pathNesting = 0;
    m_clipPathPending = 0;
    m_fontNameSerial = 0;
    m_fontUseClock = 0;
}

template <class Sink>
void GPdlGenerator::saveFields(Sink& sink) const
{
    sink << version() << m_documentOpen << m_scanLineBlockOpen << m_pathNesting << m_clipPathPending;
}

template <class Source>
void GPdlGenerator::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t documentOpen = 0;
    int32_t scanLineBlockOpen = 0;
    int16_t pathNesting = 0;
    int32_t clipPathPending = 0;
    source >> documentOpen >> scanLineBlockOpen >> pathNesting >> clipPathPending;
    if (!source.good()) return;
    m_documentOpen = documentOpen;
    m_scanLineBlockOpen = scanLineBlockOpen;
    m_pathNesting = pathNesting;
    m_clipPathPending = clipPathPending;
    setFontBookkeeping(nullptr, nullptr);
}

template class MPersistentClass<GPdlGenerator, GPeripheralComposite, ClassID::GPdlGenerator>;

void GPdlGenerator::forgetOutputChannel(const GOutputChannel* channel)
{
    GPeripheralComposite::forgetOutputChannel(channel);
    if (channel != nullptr) releaseSinkChannel(channel);
}
