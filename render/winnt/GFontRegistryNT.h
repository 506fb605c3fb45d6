#pragma once
#include "engine/fonts/GObjectTable.h"
#include "engine/foundation/GContextHelper.h"
#include "engine/foundation/MHandle.h"

#include <cstdint>

class GFont;
class GJobContext;

// The engine fonts one device has realised, filed in the object table's
// second table under (font key + slot); the font key is the font object's
// number (GFontKeyTableNT), a multiple of 32, and slots run 0 to 19. Every
// entry is marked for this registry in the driver's metrics table, so that
// the engine's destruction of a font object reaches every device that
// realised it. The table's generation is the source of face numbers. It is
// the helper the platform services keep beside the device's job context,
// which owns it; its fonts outlive a job, so dropping job data keeps them.
class GFontRegistryNT final : public GObjectTable, public GContextHelper {
public:
    // The fonts it holds belong to `context` (borrowed; may be null).
    explicit GFontRegistryNT(GJobContext* context);
    // Forgets this registry's marks, then the entries.
    ~GFontRegistryNT() override;

    // Holds the font (the registry takes it) under (font, slot); its face
    // number becomes 0 and the pair is marked for this registry.
    void add(uint32_t font, GFont* engineFont, uint32_t slot);
    // 1 when an entry was removed; the pair is unmarked either way.
    int remove(uint32_t font, uint32_t slot);
    // The font taken out of the registry (empty when none), unmarked.
    MHandle<MPersistentObject> take(uint32_t font, uint32_t slot);
    // A new handle on the font (the caller's), or null when the pair is not
    // marked for this registry or holds nothing.
    [[nodiscard]] GFont* find(uint32_t font, uint32_t slot);
    // 1 when the pair is marked and has an entry.
    int contains(uint32_t font, uint32_t slot);
    // Empties the tables and forgets this registry's marks.
    void clear() override;
    // Removes the entry without touching the metrics table (the metrics
    // table's own release calls it).
    void drop(uint32_t font, uint32_t slot);
    // Moves every font this registry has marked and the other has not to the
    // other under the same pair, then empties this registry's fonts.
    void handOver(GFontRegistryNT& other);

    uint32_t ownerNumber() const { return m_ownerNumber; }
    GJobContext* context() const { return m_context; }

protected:
    // A font moved in belongs to this registry's job context.
    void bindToOwner(MPersistentObject& object, uint32_t owner) override;

private:
    static int32_t keyOf(uint32_t font, uint32_t slot) { return static_cast<int32_t>(font + slot); }

    GJobContext* m_context;
    uint32_t m_ownerNumber = 0;
};
