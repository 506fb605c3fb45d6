/*
 * Runs print commands through a device and keeps the state they build up. process sends a
 * composite to processComposite, which hands each child command back to process; for a simple
 * command it merges the attached state into the device's state, sends the changed attributes to
 * the device and then lets the command call one of the visit methods. The graphic, page and
 * document sub-states are found through cached pointers into m_state, so replacing m_state must be
 * followed by clearCaches. Configuration changes are passed on to the dependents, which the device
 * does not own.
 */
#include "engine/device/GPeripheral.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/device/CommandChildren.h"
#include "engine/device/GPeripheralProxy.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/GTreeDumper.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MNullIterator.h"
#include "engine/foundation/StringConversion.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <memory>

namespace {

// The marks that introduce the stored dependents list: a list written in
// full, or a reference to one written before in the same save.
constexpr char kListInFull = ':';
constexpr char kListReference = '@';

// These tests decide which objects a restore accepts. state(), defaultState() and configuration()
// cast without checking, so an object of another class must not get into those fields.
bool isState(const RWCollectable& object) { return dynamic_cast<const GState*>(&object) != nullptr; }
bool isConfiguration(const RWCollectable& object) { return dynamic_cast<const GConfiguration*>(&object) != nullptr; }
bool isPeripheral(const RWCollectable& object) { return dynamic_cast<const GPeripheral*>(&object) != nullptr; }

GState* newState(int32_t key) { return new GState(key); }

bool devicePartsOf(const MPersistentObject* object, GTreeDumper::DeviceParts& parts)
{
    // For an object that is not a device, `parts` stays untouched. Otherwise it receives plain
    // pointers that still belong to the device.
    const auto* peripheral = dynamic_cast<const GPeripheral*>(object);
    if (peripheral == nullptr) return false;
    parts = {peripheral->state(), peripheral->defaultState(), peripheral->configuration()};
    return true;
}

// The tree dumper's device mode finds a device's sub-trees through this.
const bool kDevicePartsInstalled = (GTreeDumper::setDevicePartsFunction(devicePartsOf), true);

// Reads one object pointer that must be null or pass `accept` into a holder,
// which takes it even when the stream failed inside it; false then.
template <class Source>
bool restorePointer(Source& source, bool (*accept)(const RWCollectable&), GCountedPtr& into)
{
    // A null pointer in a good stream counts as success, so a restored device may lack a state or
    // configuration; this is one reason why other methods test for null.
    into = dynamic_cast<MPersistentObject*>(tryRecursiveRestore(source, accept));
    return source.good();
}

}  // namespace

GPeripheral::GPeripheral()
    : m_state(newState(eAttr_PeripheralState)),
      m_defaultState(newState(eAttr_PeripheralState)),
      m_configuration(new GConfiguration(eAttr_Configuration))
{ }

GPeripheral::GPeripheral(const int32_t& key)
    : MPersistentClass(key),
      m_state(newState(eAttr_PeripheralState)),
      m_defaultState(newState(eAttr_PeripheralState)),
      m_configuration(new GConfiguration(eAttr_Configuration))
{ }

// Null arguments are replaced by empty objects. The current state starts empty and is then
// replaced by reset() with a copy of the default state, so the default state has to be set before
// that call.
GPeripheral::GPeripheral(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
    const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode)
    : GPeripheral(key)
{
    m_name = name;
    m_addOnListKey = addOnListKey;
    m_addOnKind = addOnKind;
    m_addOnMode = addOnMode;
    GPeripheral::setConfiguration(configuration != nullptr ? configuration : new GConfiguration);
    GPeripheral::setDefaultState(defaultState != nullptr ? defaultState : new GState);
    GPeripheral::setState(new GState);
    GPeripheral::reset();
    clearCaches();
}

// The copy shares the state, default state and configuration objects with the original; deepCopy
// separates them. The output channel is left out, since two devices would otherwise both delete an
// owned one. The caches and the job position are not carried over either.
GPeripheral::GPeripheral(const GPeripheral& other)
    : MPersistentClass(other),
      m_name(other.m_name),
      m_dependents(other.m_dependents),
      m_addOnListKey(other.m_addOnListKey),
      m_addOnKind(other.m_addOnKind),
      m_addOnMode(other.m_addOnMode),
      m_state(other.m_state),
      m_defaultState(other.m_defaultState),
      m_configuration(other.m_configuration),
      m_enabled(other.m_enabled)
{ }

GPeripheral& GPeripheral::operator=(const GPeripheral& other)
{
    // Assigning from a device that does not differ changes nothing, so this device then keeps its
    // output channel and caches.
    if (this == &other || !isDifferent(&other)) return *this;
    GAttribute::operator=(other);
    m_name = other.m_name;
    m_defaultState = other.m_defaultState;
    m_state = other.m_state;
    m_configuration = other.m_configuration;
    // The other device's channel is not taken over; this device ends up without one.
    dropOutputChannel();
    m_dependents = other.m_dependents;
    m_addOnListKey = other.m_addOnListKey;
    m_addOnKind = other.m_addOnKind;
    m_addOnMode = other.m_addOnMode;
    m_enabled = other.m_enabled;
    // The caches still point into the state that was replaced above.
    clearCaches();
    m_jobPosition = eJobPosition_Outside;
    return *this;
}

GPeripheral::~GPeripheral() { dropOutputChannel(); }

bool GPeripheral::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* peripheral = dynamic_cast<const GPeripheral*>(other);
    if (peripheral == nullptr || other->key() != key()) return false;
    // Null equals only null; two objects are compared by content, so devices with separate but
    // equal states are equivalent. The dependents, in contrast, are compared as pointers and in
    // order.
    const auto same = [](const GCountedPtr& a, const GCountedPtr& b) {
        if (a.get() == nullptr || b.get() == nullptr) return a.get() == b.get();
        return !a.get()->isDifferent(b.get());
    };
    return peripheral->m_name == m_name && peripheral->m_jobPosition == m_jobPosition &&
        peripheral->m_addOnListKey == m_addOnListKey && peripheral->m_addOnKind == m_addOnKind &&
        peripheral->m_addOnMode == m_addOnMode && peripheral->m_enabled == m_enabled &&
        peripheral->m_dependents == m_dependents && same(peripheral->m_defaultState, m_defaultState) &&
        same(peripheral->m_state, m_state) && same(peripheral->m_configuration, m_configuration);
}

MPersistentObject* GPeripheral::deepCopy() const
{
    // copy() yields a device that shares the three objects, and each is then replaced by its own
    // copy, so a change to one device's state no longer shows in the other. The dependents remain
    // the same devices.
    auto* result = static_cast<GPeripheral*>(copy());
    result->m_state = m_state.copyPointee();
    result->m_defaultState = m_defaultState.copyPointee();
    result->m_configuration = m_configuration.copyPointee();
    result->clearCaches();
    return result;
}

uint16_t GPeripheral::sendTo(GVisitor* visitor)
{
    uint16_t status = 0;
    if (GState* current = state()) {
        for (uint32_t i = 0; i < current->children().length(); ++i) {
            const uint16_t answer = current->childAt(i)->sendTo(visitor);
            // A non-zero answer does not stop the walk, and the last one wins: answers 0, 3, 0 and
            // 5 give 5.
            if (answer != 0) status = answer;
        }
    }
    setChanged(0);
    return status;
}

GCommand* GPeripheral::process(GCommand* command)
{
    // A disabled device hands the command back as if it had been processed, without touching its
    // state.
    if (command == nullptr || !isEnabled()) return command;
    GCommand* current = command;
    if (current->isComposite()) {
        // The usual answer is the composite itself, which needs no second
        // question.
        GCommand* answer = processComposite(current);
        // What is left after this test is a simple command given in answer to the composite. It
        // goes on below, where an error command is returned as it is.
        if (answer == current || answer->isComposite()) return answer;
        current = answer;
    }
    const RWClassID id = current->isA();
    if (id == ClassID::GNoCommand || id == ClassID::GErrorCommand) return current;
    // Keeps a reference while the state is merged and the command is visited.
    MHandle<GCommand> held(current);
    if (MPersistentObject* attached = current->state()) {
        // The state goes out before the command is visited, so the device has received the changed
        // attributes by the time it acts on the command. The merge comes first because sendState
        // reads the device's own state, not the one attached to the command.
        const int32_t stateKey = attached->key();
        updateState(attached);
        sendState(stateKey);
    }
    held = processCommand(held);
    // Emptying the handle gives up its reference without deleting the command, so the caller gets
    // a bare pointer and has to take hold of it, as processComposite does.
    GCommand* result = held.get();
    (void)held.reset(nullptr);
    return result;
}

void GPeripheral::setDefaultState(GState* state)
{
    // The caller's object itself is given the key, whatever key it had before. The caches need no
    // clearing here because they point into m_state only.
    if (state != nullptr) state->setKey(eAttr_PeripheralState);
    m_defaultState = state;
}

void GPeripheral::setState(GState* state)
{
    if (state != nullptr) state->setKey(eAttr_PeripheralState);
    m_state = state;
    // Without this, stateComposite would go on answering sub-states of the former state.
    clearCaches();
}

void GPeripheral::setConfiguration(GConfiguration* configuration)
{
    // Null is stored as it is; loadAddOns checks for it.
    m_configuration = configuration;
    configurationChanged(this);
}

// An empty state takes the place of the one handed out, so the device is not left without a
// default state.
GState* GPeripheral::takeDefaultState() { return static_cast<GState*>(m_defaultState.exchange(new GState)); }

GState* GPeripheral::takeState()
{
    auto* taken = static_cast<GState*>(m_state.exchange(new GState));
    clearCaches();
    return taken;
}

MPersistentObject* GPeripheral::takeConfiguration()
{
    // The dependents are told only after the empty configuration is in place, so one that asks
    // this device sees the new one.
    MPersistentObject* taken = m_configuration.exchange(new GConfiguration);
    configurationChanged(this);
    return taken;
}

void GPeripheral::reset()
{
    enable();
    // A copy, so that states merged during a job do not alter the default state and the next reset
    // starts from the same values.
    m_state = m_defaultState.copyPointee();
    clearCaches();
    configurationChanged(this);
    dropOutputChannel();
}

void GPeripheral::setName(const RWCString& name) { m_name = name; }

MHandle<GCommand> GPeripheral::processCommand(const MHandle<GCommand>& command)
{
    // accept calls back into one of this device's visit methods. Status 0 returns the command
    // itself; any other value is wrapped, with the command, in an error command that ends the walk
    // in processComposite.
    const uint16_t status = command->accept(this);
    if (status == 0) return command;
    return MHandle<GCommand>(new GErrorCommand(status, command.get(), 0));
}

GCommand* GPeripheral::processComposite(GCommand* composite)
{
    // Null here means that the children cannot be reached as a list in memory, and the iterator
    // walk further down is used instead.
    if (GCountedPtrVector* children = inMemoryChildren(composite)) {
        // In place, as the list's own iterator walks it: by position.
        for (uint32_t i = 0; i < children->length() && isEnabled(); ++i) {
            MPersistentObject* child = children->at(i).get();
            if (child == nullptr || !child->isKindOf(ClassID::GCommand)) continue;
            // Held while it is processed: a link may replace it in the list.
            const MHandle<GCommand> command(static_cast<GCommand*>(child));
            GCommand* answer = process(command.get());
            if (answer == nullptr) continue;
            // The job fails at the child that failed: its error is the answer.
            if (answer->isA() == ClassID::GErrorCommand) return answer;
            // A child that answers itself would be put back where it is.
            if (answer == command.get()) continue;
            // Holds the answer before the old child leaves the list.
            const GCountedPtr incoming(answer);
            // The list may have become shorter while the child was processed, so the position is
            // checked again.
            if (i < children->length()) (void)children->removeAt(i);
            // With 3 children and i = 1, the removal leaves 2 and the insertion makes it 3 again.
            // With a single child the removal leaves an empty list, and the answer is appended.
            if (children->length() > 0)
                children->insertAt(i, incoming);
            else
                children->append(incoming);
        }
        return composite;
    }
    std::unique_ptr<MIterator> children(composite->newIterator());
    // Stays null for every class but the on-disk composite. It selects between the two ways to
    // fetch and replace a child: through handles, or through key() and replaceKey().
    auto* onDisk =
        composite->isA() == ClassID::GCommandCompositeOnDisk ? dynamic_cast<MNullIterator*>(children.get()) : nullptr;
    // The iterator starts ahead of the first child, so it has to be advanced before anything is
    // read from it.
    while (children && ++*children && isEnabled()) {
        MHandle<MPersistentObject> child = onDisk ? onDisk->handle() : MHandle<MPersistentObject>(children->key());
        // The class IDs follow the C++ bases: the kind tells a command.
        if (!child || !child->isKindOf(ClassID::GCommand)) continue;
        auto* command = static_cast<GCommand*>(child.get());
        // Takes hold at once of the bare pointer that process returns.
        MHandle<GCommand> result(process(command));
        if (!result) continue;
        // The job fails at the child that failed: its error is the answer.
        // The error may be the child itself, held by nothing but `child`
        // (the iterator's stand-in for a record that cannot be read): both
        // references go, and the last one hands the error over undeleted.
        if (result->isA() == ClassID::GErrorCommand) {
            GCommand* error = result.get();
            if (child.get() == error) (void)child.reset(nullptr);
            (void)result.reset(nullptr);
            return error;
        }
        // Puts a child back only if there is something to store: another object was returned, or
        // the same one reports a difference or changed children. The last test covers a nested
        // composite, which comes back as the same object even when commands inside it were
        // replaced.
        if (result.get() != command || result->isDifferent(command) || result->hasChangedChildren()) {
            if (onDisk)
                onDisk->replaceHandle(MHandle<MPersistentObject>(result.get()));
            else
                children->replaceKey(result.get());
        }
    }
    return composite;
}

void GPeripheral::updateState(MPersistentObject* object)
{
    if (object == nullptr || !object->isKindOf(ClassID::GAttribute)) return;
    auto* attribute = static_cast<GAttribute*>(object);
    // The attribute's key picks the target: a graphic, page or document state goes into its own
    // sub-state, any other key into the device's state as a whole.
    GState* target = stateComposite(attribute->key());
    if (target != nullptr) target->merge(attribute);
}

void GPeripheral::sendState(const int32_t& key)
{
    GState* sub = stateComposite(key);
    if (sub == nullptr) return;
    // A changed transform goes out ahead of the other graphic attributes. These are then marked as
    // changed, so the loop below sends them again after the new transform. The transform's own
    // flag is cleared last, since marking everything would set it again and send the transform
    // twice.
    if (key == eAttr_GraphicState) {
        MPersistentObject* found = sub->findByClassID(ClassID::GTransformAttribute);
        auto* transform =
            found != nullptr && found->isKindOf(ClassID::GAttribute) ? static_cast<GAttribute*>(found) : nullptr;
        if (transform != nullptr && transform->isChanged()) {
            (void)transform->sendTo(this);
            sub->markAllChanged();
            transform->setChanged(0);
        }
    }
    // By position: sending a child may change the sub-state.
    const GCountedPtrVector& children = sub->children();
    for (uint32_t i = 0; i < children.length(); ++i) {
        auto* child = static_cast<GAttribute*>(children.at(i).get());
        if (child->isChanged()) (void)child->sendTo(this);
    }
}

// The list holds bare pointers, so a device must be taken off it before it is destroyed. A device
// added twice is notified twice.
void GPeripheral::addDependent(GPeripheral* peripheral) { m_dependents.push_back(peripheral); }

void GPeripheral::removeDependent(GPeripheral* peripheral)
{
    // Removes one occurrence only: a device added twice needs two calls. An unknown device is
    // ignored.
    const auto found = std::find(m_dependents.begin(), m_dependents.end(), peripheral);
    if (found != m_dependents.end()) m_dependents.erase(found);
}

// A copy of the list: a dependent may change this device's dependents.
void GPeripheral::configurationChanged(GPeripheral*)
{
    const std::vector<GPeripheral*> dependents = m_dependents;
    // The device passes itself on, not the one it was called with, so a dependent learns which of
    // its own sources reported the change.
    for (GPeripheral* dependent : dependents)
        dependent->configurationChanged(this);
}

// Finds the sub-state for a key and creates it on first use, so the answer is null only if the
// device has no state at all. Any key other than the three named ones answers the whole state.
GState* GPeripheral::stateComposite(const int32_t& key)
{
    GState* current = state();
    if (current == nullptr) return nullptr;
    GState** found = nullptr;
    switch (key) {
    case eAttr_GraphicState:
        found = &m_graphicState;
        break;
    case eAttr_PageState:
        found = &m_pageState;
        break;
    case eAttr_DocumentState:
        found = &m_documentState;
        break;
    default:
        return current;
    }
    // A reference to the member, so the assignments below fill the cache itself.
    GState*& cache = *found;
    if (cache == nullptr) {
        // An object that has the key but is not a GState counts as absent, and a new one is
        // inserted.
        cache = dynamic_cast<GState*>(current->findByKey(key));
        if (cache == nullptr) {
            cache = new GState(key);
            // The new sub-state becomes part of the device's state; the cache merely points at it.
            current->insert(cache);
        }
    }
    return cache;
}

GState* GPeripheral::state() const { return static_cast<GState*>(m_state.get()); }

GState* GPeripheral::defaultState() const { return static_cast<GState*>(m_defaultState.get()); }

GConfiguration* GPeripheral::configuration() const { return static_cast<GConfiguration*>(m_configuration.get()); }

GScaleFactors GPeripheral::scaleFactors(MPersistentObject*, GState*, int32_t, int32_t*) { return {0.0f, 0.0f}; }

// The library names come from outside data: each must be a plain file name,
// and is looked for in the driver directory only.
void GPeripheral::loadAddOns()
{
    if (m_addOnMode == eAddOnMode_Off || configuration() == nullptr) return;
    const MPersistentObject* list = configuration()->findByKey(m_addOnListKey);
    if (list == nullptr) return;
    std::vector<MHandle<GPeripheralProxy>> proxies;
    std::unique_ptr<MIterator> names(list->newIterator());
    while (names && ++*names) {
        const auto* name = dynamic_cast<const GStringAttribute*>(names->key());
        // Entries that are not strings are skipped, and so are names without a usable path and
        // libraries that do not load; the rest of the list is still tried.
        if (name == nullptr) continue;
        RWWString path;
        if (!GPeripheralProxy::addOnPath(name->value(), path)) continue;
        MHandle<GPeripheralProxy> proxy(new GPeripheralProxy(path, m_addOnKind, m_addOnMode));
        if (proxy->isLoaded()) proxies.push_back(proxy);
    }
    placeAddOns(proxies);
}

void GPeripheral::unloadAddOns()
{
    if (m_addOnMode != eAddOnMode_Off) removeAddOns();
}

// unloadAddOns looks at the mode in force when it is called, so switching the mode to off while
// add-ons are loaded turns that call into one that does nothing.
void GPeripheral::setAddOnSettings(const int32_t& listKey, int32_t kind, int32_t mode)
{
    m_addOnListKey = listKey;
    m_addOnKind = kind;
    m_addOnMode = mode;
}

void GPeripheral::setOutputChannel(GOutputChannel* channel, int32_t owns)
{
    // Setting the same channel again changes only the ownership. Dropping it first would delete an
    // owned channel that is about to be stored again.
    if (channel != m_outputChannel) dropOutputChannel();
    m_outputChannel = channel;
    m_ownsOutputChannel = owns;
}

void GPeripheral::forgetOutputChannel(const GOutputChannel* channel)
{
    // Applies only to a borrowed channel that is the current one; an owned channel goes through
    // dropOutputChannel.
    if (channel != nullptr && channel == m_outputChannel && m_ownsOutputChannel == 0) m_outputChannel = nullptr;
}

// Does nothing here, so the proxies that loadAddOns collected are let go when its vector ends.
void GPeripheral::placeAddOns(std::vector<MHandle<GPeripheralProxy>>&) { }

// Nothing is deleted, as the sub-states belong to m_state.
void GPeripheral::clearCaches()
{
    m_graphicState = nullptr;
    m_pageState = nullptr;
    m_documentState = nullptr;
}

void GPeripheral::dropOutputChannel()
{
    // Only an ownership value of exactly 1 deletes the channel. Pointer and flag are cleared
    // afterwards, so a second call, such as the destructor's after reset(), does nothing.
    if (m_ownsOutputChannel == 1) delete m_outputChannel;
    m_outputChannel = nullptr;
    m_ownsOutputChannel = 0;
}

// restoreFields reads in this same order. The enabled flag, the job position and the output
// channel are not stored.
template <class Sink>
void GPeripheral::saveFields(Sink& sink) const
{
    sink << version() << m_defaultState.get() << m_state.get() << m_configuration.get();
    // The size is written as 32 bits, the width restoreFields reads, whatever the width of size_t.
    sink << kListInFull << static_cast<uint32_t>(m_dependents.size());
    for (const GPeripheral* dependent : m_dependents)
        sink << dependent;
    m_name.saveOn(sink);
    sink << static_cast<uint32_t>(m_addOnListKey) << m_addOnKind << m_addOnMode;
}

// Dependents are borrowed: each must be a device this restore has already
// made (the composite the device is a link of, typically), never one
// written in full inside the list.
template <class Source>
void GPeripheral::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Everything is read into locals first, so a stream that fails halfway leaves the device's
    // fields as they were.
    GCountedPtr defaultState, state, configuration;
    if (!restorePointer(source, isState, defaultState) || !restorePointer(source, isState, state) ||
        !restorePointer(source, isConfiguration, configuration))
        return;
    char mark = 0;
    source >> mark;
    if (!source.good()) return;
    if (mark != kListInFull) {
        source.setFail(mark == kListReference ? "a dependents list that names another list"
                                              : "a dependents list without its mark");
        return;
    }
    uint32_t count = 0;
    source >> count;
    if (!source.good() || !source.checkCount(count)) return;
    std::vector<GPeripheral*> dependents;
    for (uint32_t i = 0; i < count; ++i) {
        RWCollectable* dependent = tryRecursiveRestore(source, isPeripheral, eRestoreUse_Borrowed);
        if (!source.good()) return;
        // Null pointers are dropped, so the list can end up shorter than the stored count. The
        // isPeripheral test given to the restore makes the cast valid.
        if (dependent != nullptr) dependents.push_back(static_cast<GPeripheral*>(dependent));
    }
    RWCString name;
    uint32_t listKey = 0;
    int32_t kind = 0;
    int32_t mode = 0;
    name.restoreFrom(source);
    source >> listKey >> kind >> mode;
    if (!source.good()) return;
    m_defaultState = std::move(defaultState);
    m_state = std::move(state);
    m_configuration = std::move(configuration);
    m_dependents = std::move(dependents);
    m_name = name;
    setAddOnSettings(static_cast<int32_t>(listKey), kind, mode);
    // The job position is not in the stream, so a restored device starts outside any document.
    m_jobPosition = eJobPosition_Outside;
    clearCaches();
}

uint16_t GPeripheral::visitDocumentStart(GDocumentStart*)
{
    enterDocument();
    return 0;
}

uint16_t GPeripheral::visitDocumentEnd(GDocumentEnd*)
{
    leaveDocument();
    return 0;
}

uint16_t GPeripheral::visitPageStart(GPageStart*)
{
    enterPage();
    return 0;
}

uint16_t GPeripheral::visitPageEnd(GPageEnd*)
{
    // The end of a page leads back into the document, not out of it, with the same call that
    // visitDocumentStart makes.
    enterDocument();
    return 0;
}

// The channel stays with the device after an abort.
uint16_t GPeripheral::visitJobAbort(GJobAbort*)
{
    leaveDocument();
    // Only an owned channel is aborted. Its answer becomes the status of the visit, so a non-zero
    // one turns into an error command in processCommand.
    return m_ownsOutputChannel == 1 && m_outputChannel != nullptr ? m_outputChannel->abort() : 0;
}

// Stands after saveFields and restoreFields, the templates this file defines for the base class to
// use.
template class MPersistentClass<GPeripheral, GAttribute, ClassID::GPeripheral>;
