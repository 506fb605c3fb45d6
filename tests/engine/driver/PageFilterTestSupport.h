#pragma once
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GMedia.h"
#include "engine/device/GPeripheral.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::test {

// A medium of `paper` with its printable area, at 600 dpi, under the page
// media key.
inline GMedia* NewMedia(GPoint paper, GPoint origin, GPoint printable, int16_t code = 1, int32_t rotation = 0)
{
    return new GMedia("Sheet", paper, printable, origin, rotation, code, 600, 600, eAttr_PageMedia, 0, "", "");
}

// Letter at 600 dpi with 120-dot margins.
inline GMedia* NewLetter() { return NewMedia({5100, 6600}, {120, 120}, {4860, 6360}); }

// A device at the end of a chain that keeps every command reaching it, in
// order, composites already taken apart by the chain.
class RecordingDevice : public GPeripheral {
public:
    RecordingDevice* newSpecies() const override { return new RecordingDevice; }
    RecordingDevice* copy() const override { return new RecordingDevice(*this); }
    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override
    {
        seen.push_back(command);
        return command;
    }
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t capabilities() const override { return 0; }

    std::vector<RWClassID> classes() const
    {
        std::vector<RWClassID> ids;
        for (const auto& command : seen)
            ids.push_back(command->isA());
        return ids;
    }

    std::vector<MHandle<GCommand>> seen;
};

// One filter followed by a recording device, as links of a device model.
class FilterChain {
public:
    explicit FilterChain(GPeripheral* filter) : m_chain(new GPeripheralComposite), filter(filter)
    {
        m_chain->insert(filter);
        recorder = new RecordingDevice;
        m_chain->insert(recorder);
    }

    void send(GCommand* command)
    {
        const MHandle<GCommand> held(command);
        const MHandle<GCommand> out(m_chain->process(command));
    }
    // A page start with `state` (or none), then a page end.
    void page(GState* state)
    {
        send(new GPageStart(state, 0));
        send(new GPageEnd(new GState(eAttr_PageState), 0));
    }

private:
    MHandle<GPeripheralComposite> m_chain;

public:
    GPeripheral* filter;        // the chain's
    RecordingDevice* recorder;  // the chain's
};

// A page state with a medium and an orientation; either may be left out.
inline GState* PageState(GMedia* media, std::optional<int16_t> orientation = 0)
{
    auto* state = new GState(eAttr_PageState);
    if (media != nullptr) state->insert(media);
    if (orientation) state->insert(new GValueAttribute(*orientation, eAttr_Orientation));
    return state;
}

// The transform in a command's state, or null.
inline const GTransformAttribute* TransformIn(const GCommand& command)
{
    const MPersistentObject* state = command.state();
    return state != nullptr
        ? dynamic_cast<const GTransformAttribute*>(state->findByClassID(ClassID::GTransformAttribute))
        : nullptr;
}

// A drawing state with a transform.
inline GGraphicBundle* BundleWith(const GTransformAttribute& transform)
{
    auto* bundle = new GGraphicBundle;
    bundle->insert(new GTransformAttribute(transform));
    return bundle;
}

}  // namespace kv::test
