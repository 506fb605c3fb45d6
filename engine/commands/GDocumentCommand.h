#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

class GOutputChannel;

// A command of the document level: it carries the document state (a GState
// with key 246, made empty when none is given), the document name, the name
// of the output the document's channel is made from, and that channel once a
// device has opened it.
//
// The channel is borrowed: it stays the device's that opened it, so copies
// of the command never delete it and it is never stored. Stored form after
// the command part: version word 1, the document name, the output name.
class GDocumentCommand : public MPersistentClass<GDocumentCommand, GCommand, ClassID::GDocumentCommand> {
public:
    GDocumentCommand();
    explicit GDocumentCommand(const int32_t& key);
    // The given object gets key 246; its kind is not tested.
    GDocumentCommand(MPersistentObject* state, const int32_t& key);
    GDocumentCommand(const RWWString& documentName, const RWWString& outputName, const int32_t& key);
    GDocumentCommand(
        const RWWString& documentName, const RWWString& outputName, MPersistentObject* state, const int32_t& key);
    GDocumentCommand(const GDocumentCommand& other) = default;
    GDocumentCommand& operator=(const GDocumentCommand& other) = default;

    // The command rule, and both names equal character for character; the
    // channel is not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Takes only a GState (a graphic bundle is one), which gets key 246.
    void setState(MPersistentObject* state) override;

    const RWWString& documentName() const { return m_documentName; }
    const RWWString& outputName() const { return m_outputName; }
    void setDocumentName(const RWWString& name) { m_documentName = name; }
    void setOutputName(const RWWString& name) { m_outputName = name; }
    GOutputChannel* outputChannel() const { return m_outputChannel; }
    // Keeps `channel` for the later devices of the pass and answers it; the
    // one set before is forgotten, not deleted.
    GOutputChannel* setOutputChannel(GOutputChannel* channel);
    // Answers the channel and forgets it.
    GOutputChannel* takeOutputChannel();

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWWString m_documentName;
    RWWString m_outputName;
    GOutputChannel* m_outputChannel = nullptr;  // borrowed
};

extern template class MPersistentClass<GDocumentCommand, GCommand, ClassID::GDocumentCommand>;
