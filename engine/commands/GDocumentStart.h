#pragma once
#include "engine/commands/GDocumentCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

class GHostContext;
class GJobContext;

// The start of a document, made by the job context with the document and
// output names, the job context itself and the context's document state.
// The first device that opens the output channel keeps it in the command for
// the later devices of the pass.
//
// The job context is borrowed: it outlives the commands of its job. So is the
// host context through which the document's output channel is made: the job
// context's own, given by the maker of the command. Stored form after the
// document command part: version word 1, a 32-bit flag (1 with a job
// context, else 0) and, with one, the handle the driver server knows it
// under; read back, the handle names the context and its host context again
// through the driver server, or none.
class GDocumentStart : public MPersistentClass<GDocumentStart, GDocumentCommand, ClassID::GDocumentStart> {
public:
    GDocumentStart() = default;
    explicit GDocumentStart(const int32_t& key) : MPersistentClass(key) { }
    GDocumentStart(
        const RWWString& documentName, const RWWString& outputName, GJobContext* jobContext, const int32_t& key);
    // The given object gets key 246; its kind is not tested.
    GDocumentStart(const RWWString& documentName, const RWWString& outputName, GJobContext* jobContext,
        MPersistentObject* state, const int32_t& key);
    GDocumentStart(const GDocumentStart& other) = default;
    GDocumentStart& operator=(const GDocumentStart& other) = default;

    // The same job context, then the document command rule.
    bool isEquivalent(const MPersistentObject* other) const override;
    // visitDocumentStart.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    GJobContext* jobContext() const { return m_jobContext; }
    // Null for none: the output name alone then names the channel.
    GHostContext* hostContext() const { return m_hostContext; }
    void setHostContext(GHostContext* context) { m_hostContext = context; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GJobContext* m_jobContext = nullptr;    // borrowed
    GHostContext* m_hostContext = nullptr;  // borrowed
};

extern template class MPersistentClass<GDocumentStart, GDocumentCommand, ClassID::GDocumentStart>;
