/*
 * Runs each command through a chain of devices and keeps the parts they share in step with the
 * links. Two lists steer a command: m_chain holds the links, and m_active those a document start
 * left enabled; process fills the second from the first and empties it when the document ends.
 * insert, takeLink and the add-on methods change the chain, the link's dependents and the combined
 * configuration together. Three own objects stand beside the state, default state and
 * configuration of GPeripheral; reset, shareStates and configurationChanged derive the device's
 * objects from them. Search and iteration go straight to m_chain.
 */
#include "engine/device/GPeripheralComposite.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommand.h"
#include "engine/device/CommandChildren.h"
#include "engine/device/GPeripheralProxy.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GPeripheralComposite);

// The class IDs follow the C++ bases, so the kind tells a peripheral without
// a cast that compares type names across libraries; every command asks each
// link of the chain.
GPeripheral* asPeripheral(MPersistentObject* object)
{
    return object != nullptr && object->isKindOf(ClassID::GPeripheral) ? static_cast<GPeripheral*>(object) : nullptr;
}

// Compares the exact class, so a composite that merely holds an error command does not end the
// pass. A null command does not end it either: the next link is then called with null.
bool endsPass(const GCommand* command)
{
    if (command == nullptr) return false;
    const RWClassID id = command->isA();
    return id == ClassID::GNoCommand || id == ClassID::GErrorCommand;
}

bool contains(GCommand* command, RWClassID id)
{
    const RWClassID ids[] = {id};
    return command != nullptr && foundClassIDs(command, ids) != 0;
}

// Passes the current command to `link`. A link that answers the command it
// was given leaves both as they are; a new answer becomes the current
// command, held by `replacement`.
void pass(GPeripheral* link, GCommand*& current, MHandle<GCommand>& replacement)
{
    // The link's input may itself be an earlier link's answer, so `replacement` must go on holding
    // it until process returns. Only then does the new answer take its place.
    GCommand* result = link->process(current);
    if (result == current) return;
    replacement = MHandle<GCommand>(result);
    current = result;
}

// The command the walk ends with, with no reference of the walk's own.
GCommand* answerOf(GCommand* current, MHandle<GCommand>& replacement)
{
    (void)replacement.reset(nullptr);
    return current;
}

}  // namespace

GPeripheralComposite::GPeripheralComposite()
    : m_ownState(new GState(eAttr_PeripheralState)),
      m_ownDefaultState(new GState(eAttr_PeripheralState)),
      m_ownConfiguration(new GState(eAttr_Configuration))
{ }

// The given default state and configuration go to the device part only; the own objects start out
// new. While the base constructor runs, virtual calls reach GPeripheral's versions, so the
// overrides below never see the chain or the own objects before they are built.
GPeripheralComposite::GPeripheralComposite(const RWCString& name, GState* defaultState, GConfiguration* configuration,
    const int32_t& key, const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode)
    : MPersistentClass(name, defaultState, configuration, key, addOnListKey, addOnKind, addOnMode),
      m_ownState(new GState(eAttr_PeripheralState)),
      m_ownDefaultState(new GState(eAttr_PeripheralState)),
      m_ownConfiguration(new GState(eAttr_Configuration))
{ }

GPeripheralComposite::GPeripheralComposite(const GPeripheralComposite& other)
    : MPersistentClass(other),
      m_ownState(other.m_ownState),
      m_ownDefaultState(other.m_ownDefaultState),
      m_ownConfiguration(other.m_ownConfiguration),
      m_chain(other.m_chain),
      m_active(other.m_active)
{ }

GPeripheralComposite& GPeripheralComposite::operator=(const GPeripheralComposite& other)
{
    if (this == &other || !isDifferent(&other)) return *this;
    GPeripheral::operator=(other);
    m_chain.children() = other.m_chain.children();
    m_active.children() = other.m_active.children();
    m_ownState = other.m_ownState;
    m_ownDefaultState = other.m_ownDefaultState;
    m_ownConfiguration = other.m_ownConfiguration;
    return *this;
}

GPeripheralComposite::~GPeripheralComposite()
{
    // Links are counted and may outlive this composite, while their dependents are plain borrowed
    // pointers. Without this a later configuration change in such a link would call a deleted
    // object.
    for (uint32_t i = 0; i < m_chain.children().length(); ++i)
        if (GPeripheral* each = link(i)) each->removeDependent(this);
}

bool GPeripheralComposite::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class check comes first because the static_cast below depends on it.
    if (other == nullptr || other->isA() != isA() || !GPeripheral::isEquivalent(other)) return false;
    const auto* composite = static_cast<const GPeripheralComposite*>(other);
    return composite->m_ownState == m_ownState && composite->m_ownDefaultState == m_ownDefaultState &&
        composite->m_ownConfiguration == m_ownConfiguration && m_active.isEquivalent(&composite->m_active) &&
        m_chain.isEquivalent(&composite->m_chain);
}

void GPeripheralComposite::insert(MPersistentObject* object)
{
    if (object == nullptr) return;
    GPeripheral* peripheral = asPeripheral(object);
    if (peripheral == nullptr) {
        // An object that somebody still holds is left to its holders; only one with no references
        // is deleted here.
        if (object->references() == 0) delete object;
        return;
    }
    m_chain.insert(peripheral);
    // From here on a change in the link's configuration reaches this composite. The rebuild that
    // follows needs the link already in the chain.
    peripheral->addDependent(this);
    configurationChanged(this);
}

MPersistentObject* GPeripheralComposite::remove(const MPersistentObject* object)
{
    if (dynamic_cast<const GPeripheral*>(object) == nullptr) return nullptr;
    // Depth first: each link is compared itself, then asked to search below itself, before the
    // next link is looked at. With links A and B, where B is a composite holding C, remove(C)
    // passes A, then B takes C out of its own chain and the answer comes back through here.
    for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
        MPersistentObject* child = m_chain.children().at(i).get();
        if (child == object) return takeLink(i);
        if (MPersistentObject* removed = child->remove(object)) return removed;
    }
    return nullptr;
}

MPersistentObject* GPeripheralComposite::removeByKey(const int32_t& key)
{
    // The first match in depth-first order wins, so a nested device can come before a direct link.
    // If the first link has key 5 and holds a device with key 7, and the second link has key 7
    // too, removeByKey(7) takes the nested one.
    for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
        MPersistentObject* child = m_chain.children().at(i).get();
        if (child->key() == key) return takeLink(i);
        if (MPersistentObject* removed = child->removeByKey(key)) return removed;
    }
    return nullptr;
}

MPersistentObject* GPeripheralComposite::removeByClassID(RWClassID id)
{
    for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
        MPersistentObject* child = m_chain.children().at(i).get();
        if (child->isA() == id) return takeLink(i);
        if (MPersistentObject* removed = child->removeByClassID(id)) return removed;
    }
    return nullptr;
}

int GPeripheralComposite::replaceByKey(const int32_t& key, const MPersistentObject* object)
{
    return m_chain.replaceByKey(key, object);
}

int GPeripheralComposite::replaceByClassID(RWClassID id, const MPersistentObject* object)
{
    return m_chain.replaceByClassID(id, object);
}

int GPeripheralComposite::replace(const MPersistentObject* old, const MPersistentObject* object)
{
    return m_chain.replace(old, object);
}

int GPeripheralComposite::replaceKindOf(RWClassID id, const MPersistentObject* object)
{
    return m_chain.replaceKindOf(id, object);
}

void GPeripheralComposite::clear()
{
    for (uint32_t i = 0; i < m_chain.children().length(); ++i)
        if (GPeripheral* each = link(i)) each->removeDependent(this);
    m_chain.clear();
}

MPersistentObject* GPeripheralComposite::findByKey(const int32_t& key) const { return m_chain.findByKey(key); }

MPersistentObject* GPeripheralComposite::findByClassID(RWClassID id) const { return m_chain.findByClassID(id); }

MPersistentObject* GPeripheralComposite::findEquivalent(const MPersistentObject* example) const
{
    return m_chain.findEquivalent(example);
}

MPersistentObject* GPeripheralComposite::findKindOf(RWClassID id) const { return m_chain.findKindOf(id); }

MPersistentComposite* GPeripheralComposite::collectByClassID(RWClassID id, MPersistentComposite* target) const
{
    return m_chain.collectByClassID(id, target);
}

MPersistentComposite* GPeripheralComposite::collectByKey(const int32_t& key, MPersistentComposite* target) const
{
    return m_chain.collectByKey(key, target);
}

MPersistentComposite* GPeripheralComposite::selectByKey(const int32_t& key) const { return m_chain.selectByKey(key); }

MPersistentComposite* GPeripheralComposite::selectByClassID(RWClassID id) const { return m_chain.selectByClassID(id); }

MPersistentComposite* GPeripheralComposite::collectKindOf(RWClassID id, MPersistentComposite* target) const
{
    return m_chain.collectKindOf(id, target);
}

MPersistentComposite* GPeripheralComposite::selectKindOf(RWClassID id) const { return m_chain.selectKindOf(id); }

bool GPeripheralComposite::isComposite() const { return m_chain.isComposite(); }

uint32_t GPeripheralComposite::entries() const { return m_chain.entries(); }

uint32_t GPeripheralComposite::nodeCount() const { return m_chain.nodeCount(); }

MIterator* GPeripheralComposite::newIterator() const { return m_chain.newIterator(); }

MPersistentObject* GPeripheralComposite::deepCopy() const
{
    // Of this object's own class: a printer, writer or generator copied as a
    // plain composite would write nothing.
    auto* result = static_cast<GPeripheralComposite*>(copy());
    result->m_ownState = m_ownState.copyPointee();
    result->m_ownDefaultState = m_ownDefaultState.copyPointee();
    result->m_ownConfiguration = m_ownConfiguration.copyPointee();
    // copy() left the result with this object's links. They have to go before the deep copies are
    // inserted, or the result would hold both sets.
    result->clear();
    for (uint32_t i = 0; i < m_chain.children().length(); ++i)
        result->insert(m_chain.children().at(i).get()->deepCopy());
    // Pointers a class keeps into its chain now name the copy's links.
    result->configurationChanged(result);
    return result;
}

// The links are walked by position: a link may change its own chain, never
// this one, while it processes.
GCommand* GPeripheralComposite::process(GCommand* command)
{
    // The caller holds the command it passes; a link's new answer is held
    // here until it is handed back.
    GCommand* current = command;
    MHandle<GCommand> replacement;
    // The incoming command picks the branch, before a link can replace it. Add-ons are loaded
    // first so that their proxies are already in the chain when the walk begins.
    if (contains(command, ClassID::GDocumentStart)) {
        loadAddOns();
        m_active.clear();
        for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
            GPeripheral* each = link(i);
            if (each == nullptr) continue;
            // This pass does not test endsPass: an error answer is simply the input of the next
            // enabled link, so one failing link does not keep the others from the document start.
            if (each->isEnabled()) pass(each, current, replacement);
            // Asked again because a link may disable itself while it processes the start. Such a
            // link has seen this command but gets no later one of the document.
            if (each->isEnabled()) m_active.insert(each);
        }
    } else {
        // Only devices enter the active list.
        const GCountedPtrVector& active = m_active.children();
        // Before a document start the list is empty and the command comes back unchanged.
        for (uint32_t i = 0; i < active.length(); ++i) {
            auto* each = static_cast<GPeripheral*>(active.at(i).get());
            // A link disabled in mid-document is skipped but keeps its place, so it takes part
            // again once enabled.
            if (!each->isEnabled()) continue;
            pass(each, current, replacement);
            // Returning here also skips the clean-up below. If a link turns a document end into a
            // no-op, the active list and the proxies stay as they are.
            if (endsPass(current)) return answerOf(current, replacement);
        }
    }
    // The active list lets go of the proxies before they leave the chain,
    // so each proxy goes with its last reference.
    static constexpr RWClassID kEnds[] = {ClassID::GDocumentEnd, ClassID::GJobAbort};
    // Looks at the command as the links left it, not as it came in. It also follows the start
    // branch, so a composite command holding both start and end fills the list and empties it
    // again in one call.
    if (current != nullptr && foundClassIDs(current, kEnds) != 0) {
        m_active.clear();
        unloadAddOns();
    }
    return answerOf(current, replacement);
}

void GPeripheralComposite::setDefaultState(GState* state)
{
    GPeripheral::setDefaultState(state);
    m_ownDefaultState = state;
}

void GPeripheralComposite::setState(GState* state)
{
    GPeripheral::setState(state);
    m_ownState = state;
}

void GPeripheralComposite::setConfiguration(GConfiguration* configuration)
{
    // The base method is not called, unlike in the two setters above: the object given here
    // becomes the own part, and the device's configuration is rebuilt from it and the links.
    m_ownConfiguration = configuration;
    configurationChanged(this);
}

GState* GPeripheralComposite::takeDefaultState()
{
    GState* taken = GPeripheral::takeDefaultState();
    // The own default state is not touched, so the next reset makes it the device's default again.
    GPeripheral::setDefaultState(new GState);
    return taken;
}

GState* GPeripheralComposite::takeState()
{
    GState* taken = GPeripheral::takeState();
    GPeripheral::setState(new GState);
    return taken;
}

MPersistentObject* GPeripheralComposite::takeConfiguration()
{
    // Hands out the own configuration, not the combined one. The rebuild then works with the new
    // object put in its place.
    MPersistentObject* taken = m_ownConfiguration.exchange(new GConfiguration(eAttr_Configuration));
    configurationChanged(this);
    return taken;
}

void GPeripheralComposite::reset()
{
    for (uint32_t i = 0; i < m_chain.children().length(); ++i)
        if (GPeripheral* each = link(i)) each->reset();
    // Has to come before GPeripheral::reset, which makes its new current state from the default
    // state installed here. Afterwards the own state and the current state are two separate
    // copies, whereas setState makes both the same object.
    GPeripheral::setDefaultState(ownDefaultState());
    m_ownState = m_ownDefaultState.copyPointee();
    GPeripheral::reset();
}

void GPeripheralComposite::configurationChanged(GPeripheral*)
{
    // The combined object is emptied and refilled on each change, so a setting put straight into
    // it does not last; it belongs in the own configuration or a link's. With own part C and links
    // A and B the order is C, A's, B's; once A is taken out, C, B's.
    if (GConfiguration* combined = configuration()) {
        combined->clear();
        if (MPersistentObject* own = ownConfiguration()) combined->insert(own);
        for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
            GPeripheral* each = link(i);
            if (each != nullptr && each->configuration() != nullptr) combined->insert(each->configuration());
        }
    }
    // Passes itself on, not the link that changed, so an enclosing composite sees its own direct
    // link as the source and rebuilds in turn.
    GPeripheral::configurationChanged(this);
}

void GPeripheralComposite::forgetOutputChannel(const GOutputChannel* channel)
{
    GPeripheral::forgetOutputChannel(channel);
    for (uint32_t i = 0; i < m_chain.children().length(); ++i)
        if (GPeripheral* each = link(i)) each->forgetOutputChannel(channel);
}

void GPeripheralComposite::shareStates()
{
    auto* shared = new GState(eAttr_PeripheralState);
    auto* sharedDefault = new GState(eAttr_PeripheralState);
    if (GState* own = ownState()) shared->merge(own);
    if (GState* own = ownDefaultState()) sharedDefault->merge(own);
    for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
        GPeripheral* each = link(i);
        if (each == nullptr) continue;
        if (each->defaultState() != nullptr) sharedDefault->merge(each->defaultState());
        if (each->state() != nullptr) shared->merge(each->state());
    }
    // The new states get their first holder here, before any link receives them. The setters also
    // make them the own states. GPeripheral::reset gives a device its own copy of the default
    // state, so a link shares the current state only until it is reset.
    setState(shared);
    setDefaultState(sharedDefault);
    for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
        if (GPeripheral* each = link(i)) {
            each->setDefaultState(sharedDefault);
            each->setState(shared);
        }
    }
}

int32_t GPeripheralComposite::isReady() const
{
    for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
        const GPeripheral* each = link(i);
        // GPeripheral::isReady answers 0, so a link that does not override it keeps the whole
        // chain from being ready.
        if (each != nullptr && each->isReady() == 0) return 0;
    }
    return 1;
}

GScaleFactors GPeripheralComposite::scaleFactors(
    MPersistentObject* object, GState* state, int32_t count, int32_t* value)
{
    float x = 1.0f;
    float y = 1.0f;
    for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
        // One zero axis is not enough to stop, as the other can still change. Factors (0.5, 0.5)
        // and then (2, 1) give (1, 0.5). Links after the stop are not called at all, so they do
        // nothing with `value` either.
        if (x == 0.0f && y == 0.0f) break;
        GPeripheral* each = link(i);
        if (each == nullptr || !each->isEnabled()) continue;
        const GScaleFactors factors = each->scaleFactors(object, state, count, value);
        x *= factors.x();
        y *= factors.y();
    }
    return {x, y};
}

int32_t GPeripheralComposite::capabilities() const
{
    int32_t bits = 0;
    for (uint32_t i = 0; i < m_chain.children().length(); ++i) {
        const GPeripheral* each = link(i);
        if (each != nullptr && each->isEnabled()) bits |= each->capabilities();
    }
    return bits;
}

// Null when the pointer is empty or holds something other than a GState; shareStates tests for
// this before merging.
GState* GPeripheralComposite::ownState() const { return dynamic_cast<GState*>(m_ownState.get()); }

GState* GPeripheralComposite::ownDefaultState() const { return dynamic_cast<GState*>(m_ownDefaultState.get()); }

// Null for an index past the end as well as for an entry that is not a peripheral, hence the null
// tests in the loops that use it.
GPeripheral* GPeripheralComposite::link(uint32_t index) const
{
    return index < m_chain.children().length() ? asPeripheral(m_chain.children().at(index).get()) : nullptr;
}

void GPeripheralComposite::placeAddOns(std::vector<MHandle<GPeripheralProxy>>& proxies)
{
    if (proxies.empty()) return;
    uint32_t at = 0;
    for (const auto& proxy : proxies) {
        // Proxies P1 and P2 before a chain A, B go in at 0 and 1 and give P1, P2, A, B. The
        // configuration is rebuilt once, after the last of them.
        m_chain.children().insertAt(at++, GCountedPtr(proxy.get()));
        proxy->addDependent(this);
    }
    configurationChanged(this);
}

void GPeripheralComposite::removeAddOns()
{
    bool removed = false;
    // Runs from the back so that removeAt shifts only entries already looked at. The test before
    // the decrement keeps the unsigned index from wrapping on an empty chain.
    for (uint32_t i = m_chain.children().length(); i-- > 0;) {
        if (m_chain.children().at(i).get()->isA() != ClassID::GPeripheralProxy) continue;
        // The local pointer keeps the proxy alive for removeDependent after the chain has let go
        // of it.
        GCountedPtr proxy = m_chain.children().removeAt(i);
        if (GPeripheral* each = asPeripheral(proxy.get())) each->removeDependent(this);
        removed = true;
    }
    if (removed) configurationChanged(this);
}

MPersistentObject* GPeripheralComposite::takeLink(uint32_t index)
{
    // `taken` holds the link through removeDependent and the rebuild, which already sees the chain
    // without it; only then is it released to the caller.
    GCountedPtr taken = m_chain.children().removeAt(index);
    if (GPeripheral* each = asPeripheral(taken.get())) each->removeDependent(this);
    configurationChanged(this);
    return taken.release();
}

template <class Sink>
void GPeripheralComposite::saveFields(Sink& sink) const
{
    // restoreFields reads in exactly this order, so the two must change together. The active list
    // is not stored: a restored composite starts with none and fills it at the next document
    // start.
    sink << version() << static_cast<const RWCollectable&>(m_chain) << static_cast<const RWCollectable&>(m_ownState)
         << static_cast<const RWCollectable&>(m_ownDefaultState)
         << static_cast<const RWCollectable&>(m_ownConfiguration);
}

// The links come back with their dependents as stored: this composite,
// which a link names by a pointer back to it.
template <class Source>
void GPeripheralComposite::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Everything is read into locals and checked before a member changes, so input that fails
    // leaves the composite's own fields as they were.
    MPersistentComposite chain;
    GCountedPtr ownState, ownDefaultState, ownConfiguration;
    if (!recursiveRestoreInto(chain, source) || !recursiveRestoreInto(ownState, source) ||
        !recursiveRestoreInto(ownDefaultState, source) || !recursiveRestoreInto(ownConfiguration, source))
        return;
    // process and the other loops treat links as peripherals, so one wrong entry rejects the whole
    // chain.
    for (uint32_t i = 0; i < chain.children().length(); ++i) {
        if (asPeripheral(chain.children().at(i).get()) == nullptr) {
            source.setFail("a device chain link that is not a peripheral");
            return;
        }
    }
    // A missing state fails this test as well, since the cast of a null pointer is null. The own
    // configuration may be of another class and is not tested.
    if (dynamic_cast<GState*>(ownState.get()) == nullptr || dynamic_cast<GState*>(ownDefaultState.get()) == nullptr) {
        source.setFail("a device composite whose own state is not a state");
        return;
    }
    // Takes this composite out of the old links' dependents, which must happen while the chain
    // still holds them.
    clear();
    m_active.clear();
    // Only the children are assigned, so the chain's key and serial number are carried over
    // separately.
    m_chain.children() = chain.children();
    m_chain.setKey(chain.key());
    m_chain.setSerialNumber(chain.serialNumber());
    m_ownState = std::move(ownState);
    m_ownDefaultState = std::move(ownDefaultState);
    m_ownConfiguration = std::move(ownConfiguration);
}

// Matches the extern template in the header. It stands at the end because saveFields and
// restoreFields are templates defined in this file alone, so code that instantiates them has to be
// compiled here.
template class MPersistentClass<GPeripheralComposite, GPeripheral, ClassID::GPeripheralComposite>;
