#pragma once
#include "engine/commands/GCommand.h"
#include "engine/device/GMedia.h"
#include "engine/device/GPeripheral.h"
#include "engine/driver/WatermarkDescription.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class GJobContext;

// Draws the document's watermark over the first page or every page: at each
// page end it asks the job context for a font and a drawing command made
// from the watermark settings (group 379) and the page's medium, and puts
// that command just before the page end. A job context that draws no
// watermarks answers no font, and pages pass unchanged.
class GWatermarkFilter : public MPersistentClass<GWatermarkFilter, GPeripheral, ClassID::GWatermarkFilter> {
public:
    enum Mode : int32_t {
        eMode_Off = 0,
        eMode_FirstPage = 1,
        eMode_EveryPage = 2
    };

    GWatermarkFilter() = default;
    GWatermarkFilter(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key);
    // The peripheral part and the description; nothing of a document.
    GWatermarkFilter(const GWatermarkFilter& other);
    GWatermarkFilter& operator=(const GWatermarkFilter& other) = delete;

    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t isReady() const override { return 1; }
    GScaleFactors scaleFactors(MPersistentObject*, GState*, int32_t, int32_t*) override { return {1.0f, 1.0f}; }
    int32_t capabilities() const override { return 0; }
    // Reads the document's watermark; disables the filter without one.
    // Answers 0.
    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* command) override;
    // Both release what the document held. Answer 0.
    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* command) override;
    [[nodiscard]] uint16_t visitJobAbort(GJobAbort* command) override;
    [[nodiscard]] uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf*) override { return 0; }

    // The watermark's colour for `shade` (0-255): gray when the job asks for
    // gray watermarks or the colour is black or fully mixed; otherwise the
    // colour's own components stay full and the others take the shade
    // (232 for a shade of 255, which would vanish).
    virtual void shadeColor(int32_t shade, int32_t& red, int32_t& green, int32_t& blue) const;
    // Mode and settings from the watermark group; null turns it off.
    virtual void configure(const MPersistentObject* group);
    virtual void prepareWatermark();
    virtual void finishWatermark();
    virtual void endDocument();
    virtual void readWatermarkSettings(const MPersistentObject* group);

    int32_t mode() const { return m_mode; }
    int32_t active() const { return m_active; }
    int32_t pageCount() const { return m_pageCount; }
    const WatermarkDescription& description() const { return m_description; }
    uint32_t fontHandle() const { return m_fontHandle; }
    const GMedia* currentMedia() const { return m_currentMedia.get(); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    bool marksThisPage() const;
    void startPage(const GCommand& pageStart);
    MHandle<GCommand> endPage(const MHandle<GCommand>& pageEnd);

    GJobContext* m_jobContext = nullptr;  // borrowed for the document
    int32_t m_pageCount = 0;
    int32_t m_mode = eMode_Off;
    int32_t m_active = 0;
    MHandle<GCommand> m_watermarkCommand;
    MHandle<GMedia> m_currentMedia;
    MHandle<GMedia> m_nextMedia;
    WatermarkDescription m_description;
    uint32_t m_fontHandle = 0;
};

extern template class MPersistentClass<GWatermarkFilter, GPeripheral, ClassID::GWatermarkFilter>;
