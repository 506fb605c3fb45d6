#pragma once
#include "engine/device/GPeripheralComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GMemoryBudget.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// The base of the page description generators, the last link of a printer:
// it turns the commands reaching its visit hooks into printer-language bytes
// on the document's output channel. A printer recognises its generator as
// the link that is a kind of this class, and its name is the language's name
// that the job header switches the printer to. The generator's own links see
// a page end or a document end before the generator and every other command
// after it.
class GPdlGenerator : public MPersistentClass<GPdlGenerator, GPeripheralComposite, ClassID::GPdlGenerator> {
public:
    GPdlGenerator() = default;
    GPdlGenerator(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode);
    GPdlGenerator(const GPdlGenerator& other) = default;
    GPdlGenerator& operator=(const GPdlGenerator& other) = default;

    // A document end or page end passes every link, in chain order, and then
    // the generator's hook; any other command passes the hook first and the
    // links only when the hook answered 0. A non-zero status answers a new
    // error command wrapping the command.
    [[nodiscard]] GCommand* process(GCommand* command) override;

    // The printer memory that downloaded fonts hold, reported by their
    // records as they grow and as they are released.
    virtual void releaseFontMemory(uint32_t bytes);
    virtual void reserveFontMemory(uint32_t bytes);
    // Emits the language's removal of a downloaded font; the base has no
    // language and writes nothing.
    virtual void removeFont(const RWCString& printerName);
    const GMemoryBudget& fontMemory() const { return m_fontMemory; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GMemoryBudget m_fontMemory;
};

extern template class MPersistentClass<GPdlGenerator, GPeripheralComposite, ClassID::GPdlGenerator>;
