#pragma once
#include "driverui/GNTPrinterServices.h"
#include "engine/driver/GJobContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class GNTDevMode;

namespace kv::host {
class HostServerKey;
}

namespace kvprint {

class SampleFonts;
class TextSetter;

// A watermark kvprint's jobs carry: its text in DejaVu Sans at 72 points
// across the middle of the page, on every page or the first only, in a
// colour lightened to the shade (0-255).
struct WatermarkChoice {
    std::string text;
    bool firstPageOnly = false;
    int16_t red = 128, green = 128, blue = 128;
    int16_t shade = 200;
};

// kvprint's device part of the rendering path for one printer named by a host
// key: its jobs take the settings kvprint chooses (one copy, Letter,
// portrait, colour) instead of an application's, and it draws no paths of its own.
// Given a DEVMODE, it takes it with the driver's DEVMODE object as the
// rendering driver does at enable time, and the job starts from the settings
// that object holds; kvprint's own choices then go into that tree.
class PrintJobContext final : public GJobContext, public GNTPrinterServices {
public:
    // Values of the document group beside kvprint's own, key by key.
    using DocumentValues = std::vector<std::pair<int32_t, int16_t>>;
    // Groups of the document group (the n-up settings), each with its values.
    using DocumentGroups = std::vector<std::pair<int32_t, DocumentValues>>;

    explicit PrintJobContext(const kv::host::HostServerKey& key, DocumentValues documentValues = {},
        DocumentGroups documentGroups = {}, std::optional<WatermarkChoice> watermark = std::nullopt);
    ~PrintJobContext() override;

    void refreshApplicationFlags() override;
    void updateMediaSettings() override;
    [[nodiscard]] GAttributeComposite* newSettings() override;
    [[nodiscard]] GServerKey* key() override;
    GAttributeComposite* documentSettings() override;
    uint32_t serverHandle() const override { return m_handle; }
    uint16_t deviceStatus() override { return 0; }
    void endOutermostPath(uint32_t) override { }
    int32_t closesFigure(uint32_t) override { return 0; }
    // Watermarks are DejaVu Sans text filled with the watermark pattern of
    // the shaded colour; the font stays with the job.
    [[nodiscard]] uint32_t createWatermarkFont(
        const WatermarkDescription& description, const GPoint& paperSize) override;
    [[nodiscard]] GCommand* makeWatermarkCommand(
        const RWWString& text, uint32_t font, const GRGBColor& color, const GMedia& media, int32_t charSet) override;
    void releaseWatermarkFont(uint32_t* font) override;

    // Takes a DEVMODE's settings for the jobs: the driver's DEVMODE object
    // starts from the printer's settings, takes the DEVMODE's own settings
    // when it is a whole one of this driver and format, then its public
    // fields. Why it cannot be taken (its private settings are this
    // driver's but do not unpack), or nothing.
    std::optional<std::string> takeDevMode(const std::vector<uint8_t>& devmode);

    // --- What the DEVMODE object asks: a printer without a spooler queue
    // behind it (no default DEVMODE, no stored-object file).
    GDriver& driver() override { return *this; }
    HANDLE printerHandle() override { return nullptr; }
    RWWString& dataFilePath(RWWString& path) override;
    std::vector<uint8_t> printerDevMode(HANDLE) override { return {}; }
    // The machine's forms: a DEVMODE naming a user's form (a custom paper
    // chosen in the sheet) prints on that form's size, as the rendering
    // driver prints it. A user's form is paper code 0x4000 + its position;
    // a built-in form is the paper the model maps it to.
    uint32_t formCount() override;
    RWWString formName(uint32_t index) override;
    int isFormOffered(uint32_t index, int16_t, int16_t, int16_t, int) override;
    int32_t mapResourceID(uint16_t position, uint16_t* code) override;
    int32_t unmapResourceID(uint16_t code, uint16_t* position) override;
    // The printer's settings: its configuration's default settings.
    [[nodiscard]] GAttributeComposite* defaultSettings() override;

    // The handle the driver server registered the context under.
    void setServerHandle(uint32_t handle) { m_handle = handle; }
    // The printer reports no duplex unit and back-side mode 3 (the back
    // sides follow its output bin), and each document ends its first half
    // with the manual-duplex marker after its last page, as the driver's
    // user interface does.
    void printBackSidesByHand();
    bool sendsFirstHalfMarker() const { return m_firstHalfMarker; }

private:
    // The job's settings from the DEVMODE object: its tree, the printer's
    // groups a DEVMODE never carries, the document values copied into the
    // groups the job reads, then kvprint's own values.
    GAttributeComposite* devModeSettings();
    // kvprint's values, groups and watermark into a settings tree.
    void addOwnChoices(GAttributeComposite& tree, MPersistentObject& job, MPersistentObject& document);

    // One form of the machine, sizes in micrometres.
    struct MachineForm {
        std::u16string name;
        int32_t width = 0, height = 0;
        bool builtIn = true;
    };
    // The machine's forms, read once.
    const std::vector<MachineForm>& machineForms();
    // The users' forms into the tree's custom paper sizes, where the job
    // finds the medium of their codes.
    void addUserFormSizes(GAttributeComposite& tree);

    std::optional<std::vector<MachineForm>> m_forms;
    uint32_t m_handle = 0;
    bool m_firstHalfMarker = false;
    DocumentValues m_documentValues;
    DocumentGroups m_documentGroups;
    std::optional<WatermarkChoice> m_watermark;
    std::unique_ptr<SampleFonts> m_watermarkFonts;
    std::unique_ptr<TextSetter> m_watermarkSetter;
    int16_t m_watermarkEm = 0;
    // The watermark's baseline, counter-clockwise from the paper's width.
    int16_t m_watermarkDegrees = 0;
    std::unique_ptr<GNTDevMode> m_devMode;
};

}  // namespace kvprint
