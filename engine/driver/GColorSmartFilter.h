#pragma once
#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class GJobContext;

// Applies the document's colour-smart choices to the command stream: every
// drawing command whose graphic state does not choose for itself gets a
// halftone and a colour-map attribute with the choices for its kind of
// object (text, graphics or images). The choices are read at each document
// start; a document for which they do not apply turns the filter off.
class GColorSmartFilter : public MPersistentClass<GColorSmartFilter, GPeripheral, ClassID::GColorSmartFilter> {
public:
    // No choice: the document has no colour-smart attribute.
    static constexpr int32_t kNoChoice = -1;

    GColorSmartFilter() = default;
    // `active` is the filter's state until the first document start.
    GColorSmartFilter(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        const int32_t& active);
    // The peripheral part only; the filter's own values come with the next
    // document start.
    GColorSmartFilter(const GColorSmartFilter& other) : MPersistentClass(other) { }
    GColorSmartFilter& operator=(const GColorSmartFilter& other) = delete;

    // Drawing commands get the attributes of their kind; document starts and
    // ends reach their hooks; everything else passes unchanged. A non-zero
    // hook status replaces the command by an error command carrying it.
    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    // The filter keeps no state of its own.
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t capabilities() const override { return 0; }

    // Reads the choices for the document; turns the filter off when they do
    // not apply. Answers 0.
    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* command) override;
    // Each forgets the choices, so the next document reads its own.
    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* command) override;
    [[nodiscard]] uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
    [[nodiscard]] uint16_t visitJobAbort(GJobAbort* command) override;

    // Once per document: applies the choices of `documentState` when there
    // is a job context whose driver's configuration value 339 is 0 or 1;
    // otherwise leaves the filter inactive. Answers 0.
    virtual int32_t readSettings(MPersistentObject* documentState);
    virtual int32_t forgetSettings();

    int32_t active() const { return m_active; }
    int32_t settingsRead() const { return m_settingsRead; }
    GJobContext* jobContext() const { return m_jobContext; }

    static uint32_t version() { return 1; }

protected:
    // Makes the filter active with the six choices of `documentState`.
    void applyChoices(const MPersistentObject* documentState);

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GJobContext* m_jobContext = nullptr;  // borrowed; outlives the document
    int32_t m_active = 0;
    int32_t m_settingsRead = 0;
    int32_t m_textHalftone = kNoChoice;
    int32_t m_graphicsHalftone = kNoChoice;
    int32_t m_imageHalftone = kNoChoice;
    int32_t m_textColorMap = kNoChoice;
    int32_t m_graphicsColorMap = kNoChoice;
    int32_t m_imageColorMap = kNoChoice;
};

extern template class MPersistentClass<GColorSmartFilter, GPeripheral, ClassID::GColorSmartFilter>;
