#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/GScaleFactors.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWCString.h"

#include <cstdint>
#include <vector>

class GCommand;
class GConfiguration;
class GDocumentEnd;
class GDocumentStart;
class GJobAbort;
class GOutputChannel;
class GPeripheralProxy;
class GPageEnd;
class GPageStart;
class GState;

// A device of the printer's chain. Commands reach it through process and
// attributes through their own sendTo; either way the object calls back the
// visitor hook for its own class (double dispatch). Here the bracket hooks
// keep the job position and the job abort hook aborts a channel the device
// owns; every other hook answers 0.
//
// The device files the state attached to each command into its current
// state before the command reaches a hook, and sends on only the attributes
// that changed. State, default state and configuration are shared by
// reference count; dependents are borrowed and told about configuration
// changes.
class GPeripheral : public MPersistentClass<GPeripheral, GAttribute, ClassID::GPeripheral>, public GVisitor {
public:
    enum JobPosition : int32_t {
        eJobPosition_Outside = 0,
        eJobPosition_InDocument = 1,
        eJobPosition_InPage = 2
    };
    // addOnMode 2 switches add-ons off.
    enum AddOnMode : int32_t {
        eAddOnMode_PerCommand = 0,
        eAddOnMode_Keep = 1,
        eAddOnMode_Off = 2
    };

    GPeripheral();
    explicit GPeripheral(const int32_t& key);
    // Null default state or configuration: new empty ones. Installs them and
    // a new current state, then resets.
    GPeripheral(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode);
    // Shares state, default state and configuration; the same dependents;
    // no output channel, job position outside a document.
    GPeripheral(const GPeripheral& other);
    // Nothing happens unless `other` isDifferent from this device.
    GPeripheral& operator=(const GPeripheral& other);
    ~GPeripheral() override;

    bool isEquivalent(const MPersistentObject* other) const override;
    // copy, with deep copies of state, default state and configuration.
    [[nodiscard]] MPersistentObject* deepCopy() const override;
    // Sends every attribute of the current state, changed or not, to
    // `peripheral`; answers the last non-zero status and clears this
    // device's changed flag.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    // The command comes and goes as a plain pointer: the caller holds its
    // own reference across the call. A replacement made here comes back with
    // no reference, for the caller to take into a handle.
    [[nodiscard]] virtual GCommand* process(GCommand* command);
    virtual void setDefaultState(GState* state);
    virtual void setState(GState* state);
    virtual void setConfiguration(GConfiguration* configuration);
    // The taken object is the caller's: the object itself when this device
    // held its last reference, otherwise a copy.
    [[nodiscard]] virtual GState* takeDefaultState();
    [[nodiscard]] virtual GState* takeState();
    [[nodiscard]] virtual MPersistentObject* takeConfiguration();
    // Enables the device, makes a deep copy of the default state current,
    // tells the dependents and drops the output channel.
    virtual void reset();
    virtual void setName(const RWCString& name);
    [[nodiscard]] virtual MHandle<GCommand> processCommand(const MHandle<GCommand>& command);
    // Each child through the chain; the first child's error command ends the
    // walk and is the answer, otherwise the composite is. As with process,
    // the caller holds the composite and takes a new answer into a handle.
    [[nodiscard]] virtual GCommand* processComposite(GCommand* composite);
    // Files a state object attached to a command; null is ignored.
    virtual void updateState(MPersistentObject* object);
    // Sends the changed attributes of the sub-state for `key`.
    virtual void sendState(const int32_t& key);
    virtual void addDependent(GPeripheral* peripheral);
    virtual void removeDependent(GPeripheral* peripheral);
    virtual void configurationChanged(GPeripheral* changed);
    // The graphic (244), page (256) or document (246) sub-state of the
    // current state, made when missing; the current state itself for any
    // other key; null without a current state. Not the caller's.
    virtual GState* stateComposite(const int32_t& key);
    virtual void enterDocument() { m_jobPosition = eJobPosition_InDocument; }
    virtual void enterPage() { m_jobPosition = eJobPosition_InPage; }
    virtual void leaveDocument() { m_jobPosition = eJobPosition_Outside; }
    virtual GState* state() const;
    virtual GState* defaultState() const;
    virtual GConfiguration* configuration() const;
    virtual RWCString name() const { return m_name; }
    // A device in a page is not "in a document" between pages.
    virtual bool isInDocument() const { return m_jobPosition == eJobPosition_InDocument; }
    virtual bool isInPage() const { return m_jobPosition == eJobPosition_InPage; }
    virtual int32_t isReady() const { return 0; }
    // The page filters' own factors; the arguments are theirs to interpret.
    virtual GScaleFactors scaleFactors(MPersistentObject* object, GState* state, int32_t count, int32_t* value);
    virtual int32_t capabilities() const = 0;

    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* object) override;
    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* object) override;
    [[nodiscard]] uint16_t visitPageStart(GPageStart* object) override;
    [[nodiscard]] uint16_t visitPageEnd(GPageEnd* object) override;
    [[nodiscard]] uint16_t visitJobAbort(GJobAbort* object) override;

    int32_t jobPosition() const { return m_jobPosition; }
    bool isEnabled() const { return m_enabled != 0; }
    void enable() { m_enabled = 1; }
    void disable() { m_enabled = 0; }
    // Puts the add-on proxies of the configured libraries at the front of
    // the chain; see the source.
    void loadAddOns();
    // Takes every add-on proxy out of the chain again.
    void unloadAddOns();
    const int32_t& addOnListKey() const { return m_addOnListKey; }
    int32_t addOnKind() const { return m_addOnKind; }
    int32_t addOnMode() const { return m_addOnMode; }
    void setAddOnSettings(const int32_t& listKey, int32_t kind, int32_t mode);
    const std::vector<GPeripheral*>& dependents() const { return m_dependents; }

    GOutputChannel* outputChannel() const { return m_outputChannel; }
    // `owns` 1: this device deletes the channel when it drops it.
    void setOutputChannel(GOutputChannel* channel, int32_t owns);
    int32_t ownsOutputChannel() const { return m_ownsOutputChannel; }
    // Stops using `channel`, which its owner is about to delete: a device
    // that borrowed it forgets it, and so does whatever writes through it.
    virtual void forgetOutputChannel(const GOutputChannel* channel);

    static uint32_t version() { return 1; }

protected:
    // Where loadAddOns puts the proxies it made, in order, before the
    // devices already there, and where unloadAddOns takes them from. A
    // device without a chain keeps none.
    virtual void placeAddOns(std::vector<MHandle<GPeripheralProxy>>& proxies);
    virtual void removeAddOns() { }
    void clearCaches();
    // Deletes an owned channel and forgets the channel.
    void dropOutputChannel();

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_name;
    GOutputChannel* m_outputChannel = nullptr;
    int32_t m_ownsOutputChannel = 0;
    std::vector<GPeripheral*> m_dependents;  // borrowed
    GState* m_graphicState = nullptr;        // caches into the current state
    GState* m_pageState = nullptr;
    GState* m_documentState = nullptr;
    int32_t m_jobPosition = eJobPosition_Outside;
    int32_t m_addOnListKey = 64;
    int32_t m_addOnKind = 6;
    int32_t m_addOnMode = eAddOnMode_Off;
    GCountedPtr m_state;
    GCountedPtr m_defaultState;
    GCountedPtr m_configuration;
    int32_t m_enabled = 1;
};

extern template class MPersistentClass<GPeripheral, GAttribute, ClassID::GPeripheral>;
