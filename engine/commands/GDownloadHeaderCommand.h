#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// Asks the generator to download a header (a prologue resource of the
// PostScript generator) by its index; the other generators ignore it.
class GDownloadHeaderCommand
    : public MPersistentClass<GDownloadHeaderCommand, GCommand, ClassID::GDownloadHeaderCommand> {
public:
    GDownloadHeaderCommand() = default;
    GDownloadHeaderCommand(int32_t headerIndex, const int32_t& key) : MPersistentClass(key), m_headerIndex(headerIndex)
    { }
    GDownloadHeaderCommand(const GDownloadHeaderCommand& other) = default;
    GDownloadHeaderCommand& operator=(const GDownloadHeaderCommand& other) = default;

    // The same class, command part and header index.
    bool isEquivalent(const MPersistentObject* other) const override;
    // visitDownloadHeaderCommand.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    int32_t headerIndex() const { return m_headerIndex; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // 0 until a restore gives one; the PostScript generator reads it.
    int32_t m_headerIndex = 0;
};

extern template class MPersistentClass<GDownloadHeaderCommand, GCommand, ClassID::GDownloadHeaderCommand>;
