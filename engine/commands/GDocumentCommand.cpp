/*
 * Gives every document-level command its shared data: a state keyed eAttr_DocumentState, two names
 * and a channel pointer. Each constructor passes its state, or null, through keyedState on the way
 * to the base class, and setState attaches a later one under the same key. A device's channel is
 * held between setOutputChannel and takeOutputChannel without being owned. Saving and restoring
 * handle the names alone, in one fixed order.
 */
#include "engine/commands/GDocumentCommand.h"

#include "engine/attributes/AttributeKeys.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <utility>

GDocumentCommand::GDocumentCommand() : MPersistentClass(keyedState(nullptr, eAttr_DocumentState), 0) { }

GDocumentCommand::GDocumentCommand(const int32_t& key) : MPersistentClass(keyedState(nullptr, eAttr_DocumentState), key)
{ }

GDocumentCommand::GDocumentCommand(MPersistentObject* state, const int32_t& key)
    : MPersistentClass(keyedState(state, eAttr_DocumentState), key)
{ }

GDocumentCommand::GDocumentCommand(const RWWString& documentName, const RWWString& outputName, const int32_t& key)
    : MPersistentClass(keyedState(nullptr, eAttr_DocumentState), key),
      m_documentName(documentName),
      m_outputName(outputName)
{ }

GDocumentCommand::GDocumentCommand(
    const RWWString& documentName, const RWWString& outputName, MPersistentObject* state, const int32_t& key)
    : MPersistentClass(keyedState(state, eAttr_DocumentState), key),
      m_documentName(documentName),
      m_outputName(outputName)
{ }

bool GDocumentCommand::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (!GCommand::isEquivalent(other)) return false;
    // The cast also accepts derived commands, so a document start can add its own test and then
    // rely on this one.
    const auto* document = dynamic_cast<const GDocumentCommand*>(other);
    return document != nullptr && document->m_outputName.str() == m_outputName.str() &&
        document->m_documentName.str() == m_documentName.str();
}

void GDocumentCommand::setState(MPersistentObject* state)
{
    attachStateOfKind(state, ClassID::GState, eAttr_DocumentState);
}

GOutputChannel* GDocumentCommand::setOutputChannel(GOutputChannel* channel)
{
    m_outputChannel = channel;
    return channel;
}

// A second call answers null until another channel is set.
GOutputChannel* GDocumentCommand::takeOutputChannel() { return std::exchange(m_outputChannel, nullptr); }

template <class Sink>
void GDocumentCommand::saveFields(Sink& sink) const
{
    sink << version();
    m_documentName.saveOn(sink);
    m_outputName.saveOn(sink);
}

// Another version keeps the names as constructed; a failed read keeps both.
template <class Source>
void GDocumentCommand::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Both names are read into locals and the stream is tested once afterwards: if the first name
    // arrives but the second fails, neither member changes.
    RWWString documentName;
    RWWString outputName;
    documentName.restoreFrom(source);
    outputName.restoreFrom(source);
    if (!source.good()) return;
    m_documentName = std::move(documentName);
    m_outputName = std::move(outputName);
}

// Must stay in this file, where the bodies of saveFields and restoreFields are visible; the header
// declares this instantiation extern.
template class MPersistentClass<GDocumentCommand, GCommand, ClassID::GDocumentCommand>;
