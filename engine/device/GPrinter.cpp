/*
 * Routes a job's commands between the PJL and generator sub-chains and opens, closes or aborts the
 * output channel around them. processCommand chooses the order by class id and passes one handle
 * from link to link, so the second sub-chain receives what the first one answered. The visit
 * methods do the printer's own share, and a non-zero status from them turns the answer into an
 * error command. The two sub-chain pointers are borrowed from the chain and found by key, so they
 * must be looked up again whenever links change.
 */
#include "engine/device/GPrinter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GPageEnd.h"
#include "engine/device/DocumentChannel.h"
#include "engine/device/GPJL.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <initializer_list>
#include <memory>

namespace {

KV_REGISTER_CLASS(GPrinter);

// Answers h's command through `link` (when there is one).
void passTo(GPeripheral* link, MHandle<GCommand>& held)
{
    // The answer gets its own handle before the old one is released, so a link that answers the
    // same command does not lose it in between.
    if (link != nullptr) held = MHandle<GCommand>(link->process(held.get()));
}

void sendStateTo(GPeripheral* link, MPersistentObject* state)
{
    // Only the key is sent: the links share one state, where the entry can be found by it.
    if (link != nullptr && state != nullptr) link->sendState(state->key());
}

// A non-zero status replaces the command by an error command wrapping it.
void wrapStatus(uint16_t status, MHandle<GCommand>& held)
{
    if (status != 0) held = MHandle<GCommand>(new GErrorCommand(status, held.get(), 0));
}

void unloadAddOnsOf(GPeripheral* generator, GPeripheral* pjl)
{
    if (generator != nullptr) generator->unloadAddOns();
    if (pjl != nullptr) pjl->unloadAddOns();
}

}  // namespace

GPrinter::GPrinter() { GPrinter::configurationChanged(this); }

GPrinter::GPrinter(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key)
    : MPersistentClass(name, defaultState, configuration, key, 0, 6, eAddOnMode_Off)
{
    GPrinter::configurationChanged(this);
}

GPrinter::~GPrinter()
{
    // The links belong to the chain, so the pointers are cleared and not deleted.
    m_pjlChain = nullptr;
    m_generatorChain = nullptr;
}

bool GPrinter::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The cast gives null for a null or foreign object, and the isA test then rules out
    // subclasses.
    const auto* printer = dynamic_cast<const GPrinter*>(other);
    return printer != nullptr && printer->isA() == isA() && GPeripheral::isEquivalent(other) &&
        printer->m_mode == m_mode;
}

void GPrinter::insert(MPersistentObject* object)
{
    if (object != nullptr && object->isKindOf(ClassID::GPdlGenerator)) {
        auto* generator = static_cast<GPeripheral*>(object);
        // Done before the base inserts the link, so a generator joins the chain with its language
        // name already set. One without a state gets no name.
        if (GState* state = generator->state())
            state->insert(new GStringAttribute(generator->name(), eAttr_PdlLanguage));
    }
    GPeripheralComposite::insert(object);
}

MPersistentObject* GPrinter::remove(const MPersistentObject* object)
{
    return leaving(GPeripheralComposite::remove(object));
}

MPersistentObject* GPrinter::removeByKey(const int32_t& key) { return leaving(GPeripheralComposite::removeByKey(key)); }

MPersistentObject* GPrinter::removeByClassID(RWClassID id)
{
    return leaving(GPeripheralComposite::removeByClassID(id));
}

GCommand* GPrinter::process(GCommand* command) { return GPeripheral::process(command); }

MHandle<GCommand> GPrinter::processCommand(const MHandle<GCommand>& command)
{
    if (!command) return command;
    // Read once from the original command, because held may be another object by the time the
    // second sub-chain needs the state.
    MPersistentObject* state = command->state();
    const RWClassID id = command->isA();
    // A drawing command goes to the generator alone, and usually comes back.
    if (id != ClassID::GDocumentStart && id != ClassID::GDocumentEnd && id != ClassID::GJobAbort &&
        id != ClassID::GPageEnd) {
        // Without a generator the command comes back as it was, with no error.
        if (m_generatorChain == nullptr) return command;
        sendStateTo(m_generatorChain, state);
        // The command picks the generator's matching visit method; a non-zero answer is reported
        // with the command wrapped inside.
        const uint16_t status = command->accept(m_generatorChain);
        if (status == 0) return command;
        return MHandle<GCommand>(new GErrorCommand(status, command.get(), 0));
    }
    MHandle<GCommand> held = command;
    switch (id) {
    case ClassID::GDocumentStart:
        // Add-ons are loaded first, so they are present when the document start reaches the
        // sub-chains.
        if (m_pjlChain != nullptr) m_pjlChain->loadAddOns();
        if (m_generatorChain != nullptr) m_generatorChain->loadAddOns();
        // The channel is opened before either sub-chain runs. If that fails, held becomes an error
        // command, and the sub-chains are passed that in place of the document start.
        wrapStatus(visitDocumentStart(static_cast<GDocumentStart*>(held.get())), held);
        sendStateTo(m_pjlChain, state);
        passTo(m_pjlChain, held);
        sendStateTo(m_generatorChain, state);
        passTo(m_generatorChain, held);
        break;
    // A document end reaches both sub-chains with or without a state: the
    // generator must finish its output and the trailer must be written.
    case ClassID::GDocumentEnd:
        sendStateTo(m_generatorChain, state);
        passTo(m_generatorChain, held);
        sendStateTo(m_pjlChain, state);
        passTo(m_pjlChain, held);
        // The cast uses command, not held, because a link may have answered with an object of
        // another class. This step closes an owned channel, so it has to follow both sub-chains.
        wrapStatus(visitDocumentEnd(static_cast<GDocumentEnd*>(command.get())), held);
        unloadAddOnsOf(m_generatorChain, m_pjlChain);
        break;
    case ClassID::GJobAbort:
        // No state is sent for an abort; the sub-chains only get the command.
        passTo(m_generatorChain, held);
        passTo(m_pjlChain, held);
        wrapStatus(visitJobAbort(static_cast<GJobAbort*>(command.get())), held);
        unloadAddOnsOf(m_generatorChain, m_pjlChain);
        break;
    case ClassID::GPageEnd:
        // A page end without a state skips both sub-chains, but the channel is still checked
        // below.
        if (state != nullptr) {
            sendStateTo(m_generatorChain, state);
            passTo(m_generatorChain, held);
            sendStateTo(m_pjlChain, state);
            passTo(m_pjlChain, held);
        }
        wrapStatus(visitPageEnd(static_cast<GPageEnd*>(command.get())), held);
        break;
    default:
        break;
    }
    return held;
}

void GPrinter::sendState(const int32_t&) { }

void GPrinter::configurationChanged(GPeripheral* changed)
{
    findSubChains();
    shareStates();
    GPeripheralComposite::configurationChanged(changed);
}

uint16_t GPrinter::visitDocumentStart(GDocumentStart* object)
{
    const uint16_t status = OpenDocumentChannel(*this, *object);
    if (status != 0) return status;
    // Reached only with an open channel, so a failed start does not enter the document.
    enterDocument();
    return 0;
}

uint16_t GPrinter::visitDocumentEnd(GDocumentEnd*)
{
    uint16_t status = 0;
    // Only an owned channel is closed; a borrowed one is left to its owner. The document is left
    // in either case, and the status of the close is what the caller sees.
    if (ownsOutputChannel() == 1 && outputChannel() != nullptr) {
        status = outputChannel()->close();
        dropChannelOfSubChains();
    }
    leaveDocument();
    return status;
}

uint16_t GPrinter::visitManualDuplexFirstHalf(GManualDuplexFirstHalf*) { return 0; }

// 1 once the channel is no longer open (a cancelled job).
uint16_t GPrinter::visitPageEnd(GPageEnd*) { return outputChannel() != nullptr && outputChannel()->isClosed() ? 1 : 0; }

uint16_t GPrinter::visitJobAbort(GJobAbort*)
{
    leaveDocument();
    uint16_t status = 0;
    if (ownsOutputChannel() == 1 && outputChannel() != nullptr) {
        // Same ownership rule as at document end, but the channel is aborted instead of closed.
        status = outputChannel()->abort();
        dropChannelOfSubChains();
    }
    return status;
}

uint16_t GPrinter::visitPJL(GPJL* object)
{
    if (object != nullptr) installSubChain(eAttr_PjlChain, static_cast<GPeripheral*>(object->copy()));
    return 0;
}

uint16_t GPrinter::installGenerator(const GPeripheral& generator)
{
    auto* copy = static_cast<GPeripheral*>(generator.copy());
    // findSubChains looks for this key, so the copy must carry it before it is inserted.
    copy->setKey(eAttr_GeneratorChain);
    installSubChain(eAttr_GeneratorChain, copy);
    return 0;
}

// Takes the link as given, without copying it again, and expects it to carry its key already. The
// old state entry and the old link go first, so that two with the same key never stand side by
// side; deleting is harmless when nothing was found.
void GPrinter::installSubChain(const int32_t& key, GPeripheral* copy)
{
    if (GState* current = state()) delete current->removeByKey(key);
    delete removeByKey(key);
    clearCaches();
    insert(copy);
    // Finds the new link and shares the states with it; until then the pointer for this key is not
    // set to it.
    configurationChanged(this);
}

// The sub-chains borrowed the printer's channel at the document start; a
// document end or abort reaching them after it is deleted must find none.
void GPrinter::dropChannelOfSubChains()
{
    for (GPeripheral* sub : {m_pjlChain, m_generatorChain})
        if (sub != nullptr) sub->forgetOutputChannel(outputChannel());
    // Comes last because the loop above identifies the channel by the pointer given up here.
    dropOutputChannel();
}

void GPrinter::findSubChains()
{
    // A missing key, or an entry that is not a peripheral, gives null, which the routing treats as
    // no sub-chain.
    m_pjlChain = dynamic_cast<GPeripheral*>(findByKey(eAttr_PjlChain));
    m_generatorChain = dynamic_cast<GPeripheral*>(findByKey(eAttr_GeneratorChain));
}

MPersistentObject* GPrinter::leaving(MPersistentObject* removed)
{
    if (removed != nullptr && removed->isKindOf(ClassID::GPdlGenerator)) delete removed->removeByKey(eAttr_PdlLanguage);
    // The removed link may be one of the two cached pointers, and the caller is free to delete it,
    // as installSubChain does.
    findSubChains();
    return removed;
}

template <class Sink>
void GPrinter::saveFields(Sink& sink) const
{
    sink << version() << m_mode;
}

template <class Source>
void GPrinter::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Read into a local so that a failed read keeps the former mode.
    int32_t mode = 0;
    source >> mode;
    if (!source.good()) return;
    m_mode = mode;
    // The links are restored with the composite part, so the cached pointers have to be found
    // again.
    findSubChains();
}

template class MPersistentClass<GPrinter, GPeripheralComposite, ClassID::GPrinter>;
