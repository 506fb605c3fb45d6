#include "engine/driver/GColorSmartFilter.h"

#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/driver/GJobContext.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/ColorSmartLookups.h"
#include "engine/graphics/GColorMap.h"
#include "engine/graphics/GHalftone.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GColorSmartFilter);

// The kinds of object colour smart tells apart, as the settings index them.
enum ColorSmartKind : int {
    eColorSmartKind_None = -1,
    eColorSmartKind_Text = 0,
    eColorSmartKind_Graphics = 1,
    eColorSmartKind_Image = 2
};

enum ColorSmartSetting : int {
    eColorSmartSetting_ColorMap = 0,
    eColorSmartSetting_Halftone = 1
};

// What a drawing command of class `id` is drawn as; None for the commands
// that get nothing (pre-scaled raster, end of band, non-drawing commands).
ColorSmartKind colorSmartKindOf(RWClassID id)
{
    switch (id) {
    case ClassID::GPathGraphic:
    case ClassID::GGraphicComposite:
    case ClassID::GStartScanLine:
        return eColorSmartKind_Graphics;
    case ClassID::GRasterGraphic:
        return eColorSmartKind_Image;
    case ClassID::GTextGraphic:
    case ClassID::GTextStringGraphic:
        return eColorSmartKind_Text;
    default:
        // Every figure, the scan-line graphic included.
        if (id >= ClassID::GFigureGraphic && id <= ClassID::GPolyLineToGraphic) return eColorSmartKind_Graphics;
        return eColorSmartKind_None;
    }
}

// Configuration value 339 of the job's driver instance (its cached value),
// which must be 0 or 1 for colour smart to apply; -1 without a job context.
int32_t colorSmartConfigValue(GJobContext* context) { return context != nullptr ? context->cachedValue339() : -1; }

// The choice as a sign-extended 16-bit value: 0xFFFF (no choice) becomes -1.
int32_t colorSmartChoice(int kind, int setting, const MPersistentObject* settings)
{
    return static_cast<int16_t>(ReadColorSmartSetting(kind, setting, settings));
}

constexpr uint32_t kHalftone = 1;
constexpr uint32_t kColorMap = 2;

uint32_t choiceOfClass(RWClassID id)
{
    if (id == ClassID::GHalftone) return kHalftone;
    if (id == ClassID::GColorMap) return kColorMap;
    return 0;
}

// Which choices findByClassID would find among the descendants of an
// attribute composite, in one walk for both. A leaf answers the search by
// its own class; a composite child searches its own children.
uint32_t choicesBelow(const GAttributeComposite& composite)
{
    uint32_t found = 0;
    const GCountedPtrVector& children = composite.children();
    for (uint32_t i = 0; i < children.length() && found != (kHalftone | kColorMap); ++i) {
        const MPersistentObject* child = children.at(i).get();
        found |= choiceOfClass(child->isA());
        if (!child->isComposite()) continue;
        if (child->isKindOf(ClassID::GAttributeComposite)) {
            found |= choicesBelow(*static_cast<const GAttributeComposite*>(child));
            continue;
        }
        if (child->findByClassID(ClassID::GHalftone) != nullptr) found |= kHalftone;
        if (child->findByClassID(ClassID::GColorMap) != nullptr) found |= kColorMap;
    }
    return found;
}

// A state's answer to the filter's two questions: which choices sit
// anywhere below it, and which choices' family (key 0) a child of its own
// already has, where an insert would search and replace.
struct ChoicesInState {
    uint32_t below = 0;
    uint32_t family = 0;
};

ChoicesInState choicesIn(const GState& state)
{
    ChoicesInState found;
    const GCountedPtrVector& children = state.children();
    for (uint32_t i = 0; i < children.length(); ++i) {
        const MPersistentObject* child = children.at(i).get();
        found.below |= choiceOfClass(child->isA());
        if (const uint32_t family = choiceOfClass(child->classID()); family != 0 && child->key() == 0)
            found.family |= family;
        if (!child->isComposite()) continue;
        if (child->isKindOf(ClassID::GAttributeComposite)) {
            found.below |= choicesBelow(*static_cast<const GAttributeComposite*>(child));
            continue;
        }
        if (child->findByClassID(ClassID::GHalftone) != nullptr) found.below |= kHalftone;
        if (child->findByClassID(ClassID::GColorMap) != nullptr) found.below |= kColorMap;
    }
    return found;
}

}  // namespace

GColorSmartFilter::GColorSmartFilter(const RWCString& name, GState* defaultState, GConfiguration* configuration,
    const int32_t& key, const int32_t& active)
    : MPersistentClass(name, defaultState, configuration, key, 0, 6, 2), m_active(active)
{ }

MHandle<GCommand> GColorSmartFilter::processCommand(const MHandle<GCommand>& command)
{
    const RWClassID id = command->isA();
    uint16_t status = 0;
    if (id == ClassID::GDocumentStart || id == ClassID::GDocumentEnd) status = command->accept(this);
    if (status != 0) return MHandle<GCommand>(new GErrorCommand(status, command.get(), 0));

    const ColorSmartKind kind = colorSmartKindOf(id);
    MPersistentObject* state = command->state();
    if (kind == eColorSmartKind_None || m_active == 0 || state == nullptr) return command;
    const int32_t halftones[] = {m_textHalftone, m_graphicsHalftone, m_imageHalftone};
    const int32_t colorMaps[] = {m_textColorMap, m_graphicsColorMap, m_imageColorMap};
    // A state that already chooses keeps its own choice. A state of the
    // plain kinds is searched once for both; where no child has a choice's
    // family its insert appends, so the choice is appended at once.
    const RWClassID stateClass = state->isA();
    if (stateClass == ClassID::GGraphicBundle || stateClass == ClassID::GState) {
        auto& filed = *static_cast<GState*>(state);
        const ChoicesInState found = choicesIn(filed);
        // Both chosen below already (the state of many a command of one
        // page): nothing to add.
        if (found.below == (kHalftone | kColorMap)) return command;
        if (found.family == 0) {
            if ((found.below & kHalftone) == 0) filed.appendNew(new GHalftone(halftones[kind], 0));
            if ((found.below & kColorMap) == 0) filed.appendNew(new GColorMap(colorMaps[kind], 0));
            return command;
        }
    }
    if (state->findByClassID(ClassID::GHalftone) == nullptr) state->insert(new GHalftone(halftones[kind], 0));
    if (state->findByClassID(ClassID::GColorMap) == nullptr) state->insert(new GColorMap(colorMaps[kind], 0));
    return command;
}

uint16_t GColorSmartFilter::visitDocumentStart(GDocumentStart* command)
{
    m_settingsRead = 0;
    m_jobContext = command->jobContext();
    (void)readSettings(command->state());
    if (m_active == 0) disable();
    return 0;
}

uint16_t GColorSmartFilter::visitDocumentEnd(GDocumentEnd*) { return static_cast<uint16_t>(forgetSettings()); }

uint16_t GColorSmartFilter::visitManualDuplexFirstHalf(GManualDuplexFirstHalf*)
{
    return static_cast<uint16_t>(forgetSettings());
}

uint16_t GColorSmartFilter::visitJobAbort(GJobAbort*) { return static_cast<uint16_t>(forgetSettings()); }

int32_t GColorSmartFilter::readSettings(MPersistentObject* documentState)
{
    m_active = 0;
    if (m_jobContext == nullptr || documentState == nullptr || m_settingsRead != 0) return 0;
    m_settingsRead = 1;
    const int32_t value = colorSmartConfigValue(m_jobContext);
    if (value != 0 && value != 1) return 0;
    applyChoices(documentState);
    return 0;
}

int32_t GColorSmartFilter::forgetSettings()
{
    m_settingsRead = 0;
    return 0;
}

void GColorSmartFilter::applyChoices(const MPersistentObject* documentState)
{
    m_active = 1;
    m_textHalftone = colorSmartChoice(eColorSmartKind_Text, eColorSmartSetting_Halftone, documentState);
    m_graphicsHalftone = colorSmartChoice(eColorSmartKind_Graphics, eColorSmartSetting_Halftone, documentState);
    m_imageHalftone = colorSmartChoice(eColorSmartKind_Image, eColorSmartSetting_Halftone, documentState);
    m_textColorMap = colorSmartChoice(eColorSmartKind_Text, eColorSmartSetting_ColorMap, documentState);
    m_graphicsColorMap = colorSmartChoice(eColorSmartKind_Graphics, eColorSmartSetting_ColorMap, documentState);
    m_imageColorMap = colorSmartChoice(eColorSmartKind_Image, eColorSmartSetting_ColorMap, documentState);
}

template <class Sink>
void GColorSmartFilter::saveFields(Sink& sink) const
{
    sink << version() << static_cast<int16_t>(m_active);
}

template <class Source>
void GColorSmartFilter::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int16_t active = 0;
    source >> active;
    if (source.good()) m_active = active;
}

template class MPersistentClass<GColorSmartFilter, GPeripheral, ClassID::GColorSmartFilter>;
