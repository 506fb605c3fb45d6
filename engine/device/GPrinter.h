#pragma once
#include "engine/device/GPeripheralComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// The device a job's commands are given to. Among its links are the PJL
// sub-chain (key 106) and the generator sub-chain (key 101). The printer
// writes no bytes itself: it opens and closes the job's output channel,
// files each command's state into the one state all its links share, and
// sends the command on in a fixed order: the PJL header before the
// generator's output at document start, the generator's output before the
// PJL trailer at document end and job abort, every other command straight to
// the generator's hook.
//
// Stored form after the composite part: version word 1, `mode` (32-bit).
class GPrinter : public MPersistentClass<GPrinter, GPeripheralComposite, ClassID::GPrinter> {
public:
    GPrinter();
    // Add-ons are off for the printer itself.
    GPrinter(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key);
    GPrinter(const GPrinter& other) = default;
    GPrinter& operator=(const GPrinter& other) = default;
    ~GPrinter() override;

    // Same class, equivalent device parts and the same mode; the chains are
    // not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    // A generator first gets its language's name (key 373) in its state.
    void insert(MPersistentObject* object) override;
    // A generator that leaves loses its key 373 entries.
    [[nodiscard]] MPersistentObject* remove(const MPersistentObject* object) override;
    [[nodiscard]] MPersistentObject* removeByKey(const int32_t& key) override;
    [[nodiscard]] MPersistentObject* removeByClassID(RWClassID id) override;

    // The device base's processing, not the chain's: the command's state is
    // filed, then processCommand routes it.
    [[nodiscard]] GCommand* process(GCommand* command) override;
    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    // The sub-chains are sent their state inside processCommand.
    void sendState(const int32_t& key) override;
    // Rebuilds the configuration, finds the sub-chains again and shares one
    // state and one default state with every link.
    void configurationChanged(GPeripheral* changed) override;

    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* object) override;
    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* object) override;
    [[nodiscard]] uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* object) override;
    [[nodiscard]] uint16_t visitPageEnd(GPageEnd* object) override;
    [[nodiscard]] uint16_t visitJobAbort(GJobAbort* object) override;
    // Installs a copy of the writer as the PJL sub-chain.
    [[nodiscard]] uint16_t visitPJL(GPJL* object) override;
    // Installs a copy of the PCL XL generator as the generator sub-chain.
    // Defined beside the generator: the devices do not see its class.
    [[nodiscard]] uint16_t visitOcelune(GOcelune* object) override;
    // Installs a copy of the PostScript generator as the generator
    // sub-chain. Defined beside the generator.
    [[nodiscard]] uint16_t visitPostScript(GPostScript* object) override;
    // Installs a copy of the PCL 5e generator. Defined beside the generator.
    [[nodiscard]] uint16_t visitPcl5e(GPcl5e* object) override;

    int32_t isModeOne() const { return m_mode == 1 ? 1 : 0; }
    int32_t mode() const { return m_mode; }
    void setMode(int32_t mode) { m_mode = mode; }
    GPeripheral* pjlChain() const { return m_pjlChain; }
    GPeripheral* generatorChain() const { return m_generatorChain; }
    // Installs a copy of `link` under `key` (101 generator, 106 PJL) in place
    // of the link and the state entry with that key.
    void installSubChain(const int32_t& key, GPeripheral* copy);
    // Installs a copy of `generator`, keyed 101, as the generator sub-chain;
    // answers 0.
    uint16_t installGenerator(const GPeripheral& generator);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // Deletes an owned channel after both sub-chains forgot it.
    void dropChannelOfSubChains();
    void findSubChains();
    // Drops the language name from a generator that left the chain.
    MPersistentObject* leaving(MPersistentObject* removed);

    int32_t m_mode = 2;
    GPeripheral* m_pjlChain = nullptr;        // a link of the chain
    GPeripheral* m_generatorChain = nullptr;  // a link of the chain
};

extern template class MPersistentClass<GPrinter, GPeripheralComposite, ClassID::GPrinter>;
