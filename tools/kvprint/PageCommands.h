#pragma once
#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GGraphicComposite.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtrVector.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MIterator.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GPaint.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/graphics/GRGBColor.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kvprint {

// The raster operations of a picture and of other drawing.
inline constexpr uint16_t kSourceCopy = 0xCC;
inline constexpr uint16_t kPatternCopy = 0xF0;

// Calls `visit` with the command and every command inside it that has a
// graphic bundle, and that bundle.
template <class Visit>
void forEachBundle(GCommand& command, const Visit& visit)
{
    MPersistentObject* state = command.state();
    if (state != nullptr && state->isKindOf(ClassID::GGraphicBundle))
        visit(command, *static_cast<GGraphicBundle*>(state));
    if (!command.isComposite()) return;
    const auto visitChild = [&visit](MPersistentObject* child) {
        if (child != nullptr && child->isKindOf(ClassID::GCommand))
            forEachBundle(*static_cast<GCommand*>(child), visit);
    };
    // Text runs and paths, the usual composites, are walked in place.
    if (command.isKindOf(ClassID::GGraphicComposite)) {
        const GCountedPtrVector& children = static_cast<GGraphicComposite&>(command).children().children();
        for (uint32_t i = 0; i < children.length(); ++i)
            visitChild(children.at(i).get());
        return;
    }
    std::unique_ptr<MIterator> children(command.newIterator());
    while (children && ++*children)
        visitChild(children->key());
}

// Gives the page clip to every bundle in the command without a clip, as a
// graphics engine gives every call its clip: a clip set for one command then
// never cuts the ones after it.
inline void clipToPage(GGraphicBundle& bundle)
{
    if (bundle.clip() == nullptr) bundle.setClip(new GClipToPage(0));
}

inline void clipToPageWhereUnclipped(GCommand& command)
{
    forEachBundle(command, [](GCommand&, GGraphicBundle& bundle) { clipToPage(bundle); });
}

// Files a fresh attribute under `key` in a bundle that has nothing under that
// key, where setting it would append it too: without the bundle's search for
// an attribute of its family to replace.
inline void addNew(GGraphicBundle& bundle, int32_t key, GAttribute* attribute)
{
    attribute->setKey(key);
    bundle.appendNew(attribute);
}

// Gives the bundle what a graphics engine gives each call where the bundle
// has none, found in one look through its members: the page clip, and the
// raster operation, source copy for a picture and pattern copy for paths and
// text. The printer's state left by the command before then decides nothing.
inline void completeBundle(GCommand& drawing, GGraphicBundle& bundle)
{
    bool clipped = false;
    bool mixed = false;
    const GCountedPtrVector& members = bundle.children();
    for (uint32_t i = 0; i < members.length(); ++i) {
        const MPersistentObject* member = members.at(i).get();
        const int32_t key = member != nullptr ? member->key() : 0;
        clipped = clipped || key == eAttr_Clip;
        mixed = mixed || key == eAttr_GraphicRasterOperation;
    }
    if (!clipped) addNew(bundle, eAttr_Clip, new GClipToPage(0));
    if (mixed) return;
    const uint16_t code = drawing.isKindOf(ClassID::GRasterGraphic) ? kSourceCopy : kPatternCopy;
    addNew(bundle, eAttr_GraphicRasterOperation, new GRasterOperation(code, 0, 0));
}

// The drawing commands of one page in drawing order, made for that page
// alone as an application makes them: the device model marks the drawing
// state of a command it has sent as sent, so commands sent again on a later
// page would come out without it.
class PageCommands {
public:
    virtual ~PageCommands() = default;
    const std::vector<MHandle<GCommand>>& commands() const { return m_commands; }
    // Hands the commands over, leaving the page without any.
    std::vector<MHandle<GCommand>> takeCommands() { return std::exchange(m_commands, {}); }

protected:
    // Takes the command; it keeps its own copy of the data it was made over.
    // A drawing command made without a clip is clipped to the page, and one
    // without a raster operation gets its usual one.
    void add(GCommand* command)
    {
        command->ownData();
        forEachBundle(*command, completeBundle);
        m_commands.emplace_back(command);
    }

private:
    std::vector<MHandle<GCommand>> m_commands;
};

// The graphics bundles the sample pages draw with.
namespace bundles {

inline GColorPaint* paint(uint8_t r, uint8_t g, uint8_t b) { return new GColorPaint(new GRGBColor(r, g, b, 0)); }

// A pen of `width` and no fill.
inline GGraphicBundle* stroke(int16_t width, uint8_t r, uint8_t g, uint8_t b)
{
    auto* bundle = new GGraphicBundle;
    addNew(*bundle, eAttr_GraphicPen, new GPen(width, paint(r, g, b), 0));
    addNew(*bundle, eAttr_GraphicBrush, new GNoBrush(0));
    return bundle;
}

// A fill, and a pen of `width` when it is not 0.
inline GGraphicBundle* filled(
    uint8_t r, uint8_t g, uint8_t b, int16_t width = 0, uint8_t pr = 0, uint8_t pg = 0, uint8_t pb = 0)
{
    auto* bundle = new GGraphicBundle;
    addNew(*bundle, eAttr_GraphicBrush, new GBrush(paint(r, g, b), 0));
    if (width != 0) addNew(*bundle, eAttr_GraphicPen, new GPen(width, paint(pr, pg, pb), 0));
    return bundle;
}

// Text is painted with the brush and has no outline. A paint is never
// changed once made, so bundles of one colour may share one.
inline GGraphicBundle* text(GPaint* paint)
{
    auto* bundle = new GGraphicBundle;
    addNew(*bundle, eAttr_GraphicBrush, new GBrush(paint, 0));
    addNew(*bundle, eAttr_GraphicPen, new GNoPen(0));
    return bundle;
}

inline GGraphicBundle* text(uint8_t r, uint8_t g, uint8_t b) { return text(paint(r, g, b)); }

}  // namespace bundles

}  // namespace kvprint
