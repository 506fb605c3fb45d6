#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MPersistentComposite.h"

#include <cstdint>

// A device made of an ordered chain of devices, the links. A command passes
// the links in chain order, each link's result becoming the next link's
// input. The command that starts a document passes every enabled link; the
// links still enabled afterwards form the active list, which the document's
// later commands pass, stopping at the first no-op or error result. A
// document end or job abort that gets through empties the list and takes the
// add-on proxies out again.
//
// The composite is a dependent of every link it inserted, and its device
// configuration is its own configuration followed by the configuration of
// each link, rebuilt whenever one changes.
class GPeripheralComposite : public MPersistentClass<GPeripheralComposite, GPeripheral, ClassID::GPeripheralComposite> {
public:
    GPeripheralComposite();
    GPeripheralComposite(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode);
    // Shares the links, the active list and the three own objects; the copy
    // is not a dependent of the links.
    GPeripheralComposite(const GPeripheralComposite& other);
    GPeripheralComposite& operator=(const GPeripheralComposite& other);
    ~GPeripheralComposite() override;

    // Same class, equivalent device parts, the same own objects and
    // equivalent chains and active lists.
    bool isEquivalent(const MPersistentObject* other) const override;

    // Takes ownership: a peripheral becomes the last link, anything else is
    // deleted.
    void insert(MPersistentObject* object) override;
    [[nodiscard]] MPersistentObject* remove(const MPersistentObject* object) override;
    [[nodiscard]] MPersistentObject* removeByKey(const int32_t& key) override;
    [[nodiscard]] MPersistentObject* removeByClassID(RWClassID id) override;
    [[nodiscard]] int replaceByKey(const int32_t& key, const MPersistentObject* object) override;
    [[nodiscard]] int replaceByClassID(RWClassID id, const MPersistentObject* object) override;
    [[nodiscard]] int replace(const MPersistentObject* old, const MPersistentObject* object) override;
    [[nodiscard]] int replaceKindOf(RWClassID id, const MPersistentObject* object) override;
    void clear() override;
    MPersistentObject* findByKey(const int32_t& key) const override;
    MPersistentObject* findByClassID(RWClassID id) const override;
    MPersistentObject* findEquivalent(const MPersistentObject* example) const override;
    MPersistentObject* findKindOf(RWClassID id) const override;
    MPersistentComposite* collectByClassID(RWClassID id, MPersistentComposite* target) const override;
    MPersistentComposite* collectByKey(const int32_t& key, MPersistentComposite* target) const override;
    [[nodiscard]] MPersistentComposite* selectByKey(const int32_t& key) const override;
    [[nodiscard]] MPersistentComposite* selectByClassID(RWClassID id) const override;
    MPersistentComposite* collectKindOf(RWClassID id, MPersistentComposite* target) const override;
    [[nodiscard]] MPersistentComposite* selectKindOf(RWClassID id) const override;
    bool isComposite() const override;
    uint32_t entries() const override;
    uint32_t nodeCount() const override;
    [[nodiscard]] MIterator* newIterator() const override;
    // Deep copies of the own objects and of every link; the device state,
    // default state and configuration stay shared.
    [[nodiscard]] MPersistentObject* deepCopy() const override;

    [[nodiscard]] GCommand* process(GCommand* command) override;
    void setDefaultState(GState* state) override;
    void setState(GState* state) override;
    void setConfiguration(GConfiguration* configuration) override;
    [[nodiscard]] GState* takeDefaultState() override;
    [[nodiscard]] GState* takeState() override;
    [[nodiscard]] MPersistentObject* takeConfiguration() override;
    void reset() override;
    void configurationChanged(GPeripheral* changed) override;
    // This device and every link forget the channel.
    void forgetOutputChannel(const GOutputChannel* channel) override;
    // 1 when every link, enabled or not, is ready; 1 for an empty chain.
    int32_t isReady() const override;
    // The product of the enabled links' factors, from (1, 1); stops once
    // both are 0.
    GScaleFactors scaleFactors(MPersistentObject* object, GState* state, int32_t count, int32_t* value) override;
    // The OR of the enabled links' bits.
    int32_t capabilities() const override;

    const MPersistentComposite& chain() const { return m_chain; }
    const MPersistentComposite& activeList() const { return m_active; }
    GState* ownState() const;
    GState* ownDefaultState() const;
    MPersistentObject* ownConfiguration() const { return m_ownConfiguration.get(); }
    GPeripheral* link(uint32_t index) const;

    static uint32_t version() { return 1; }

protected:
    // Gives this composite and every link one shared current state and one
    // shared default state (key 243): new states into which the own state
    // (default state) and then each link's, in chain order, are merged.
    void shareStates();
    void placeAddOns(std::vector<MHandle<GPeripheralProxy>>& proxies) override;
    void removeAddOns() override;

private:
    friend MPersistentClass;
    // Takes the link at `index` out of the chain and drops this composite
    // as its dependent; the answer is what GCountedPtr::release answers.
    MPersistentObject* takeLink(uint32_t index);
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GCountedPtr m_ownState;
    GCountedPtr m_ownDefaultState;
    GCountedPtr m_ownConfiguration;
    MPersistentComposite m_chain;
    MPersistentComposite m_active;
};

extern template class MPersistentClass<GPeripheralComposite, GPeripheral, ClassID::GPeripheralComposite>;
