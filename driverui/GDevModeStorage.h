#pragma once
#include "platform/rw/RWWString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class GAttributeComposite;
class GDriver;
struct DEVMODEW;

// Owns one 1172-byte DEVMODE image and the document settings tree it
// carries, and does everything that concerns the private part: the header,
// packing the tree into the region and unpacking it, copying and merging.
// The mapping between the public fields and the settings belongs to the
// derived classes.
//
// DEVMODEs handed in by callers are trusted for no more than dmSize +
// dmDriverExtra bytes, and public fields past a caller's dmSize read as
// absent. A tree unpacked from a caller's DEVMODE is restored as outside
// data (attributes and value classes only) and never names a library: the
// plug-in and add-on lists always come from the settings the object held.
class GDevModeStorage {
public:
    explicit GDevModeStorage(GDriver* driver);
    // The driver, the image and a deep copy of the settings.
    GDevModeStorage(const GDevModeStorage& other);
    GDevModeStorage& operator=(const GDevModeStorage&) = delete;
    virtual ~GDevModeStorage();

    // Binds the driver and refreshes the narrow driver name; answers 1.
    virtual int setPrinter(GDriver* driver);
    // Writes the whole image out (1172 bytes); 0 for a null output.
    virtual int copyTo(DEVMODEW* out);
    // Takes a caller's DEVMODE: its whole tree when it comes from this driver
    // and format, else only what its public fields say; answers 1 (0 for a
    // null DEVMODE).
    virtual int mergeFrom(const DEVMODEW* in);
    // Takes the other object's image; the held settings stay.
    virtual int copyFrom(const GDevModeStorage& other);
    // With a tree, keeps a deep copy of it in place of the held one; then
    // fills the public fields and packs the held tree into the region. 0
    // when the tree does not pack (the region and used length stay).
    virtual int writeSettings(const GAttributeComposite* settings);
    // writeSettings without the packing: the held tree, the public fields,
    // the format words. For a write that a packing write follows at once
    // (a merge always packs); the region and used length stay as they were.
    int writeFields(const GAttributeComposite* settings);
    // Public fields from the settings, and back.
    virtual int fromSettings(GAttributeComposite* settings, uint8_t* devmode) = 0;
    virtual int toSettings(const uint8_t* devmode, GAttributeComposite* settings) = 0;
    virtual RWWString deviceName() const = 0;
    virtual RWWString driverName() const = 0;
    virtual int isUsable() const = 0;

    uint8_t* image() { return m_image.get(); }
    const uint8_t* image() const { return m_image.get(); }
    GAttributeComposite* settings() const { return m_settings; }
    // Hands the held settings to the caller, who then owns them; the object
    // holds none until it is given a tree again.
    [[nodiscard]] GAttributeComposite* releaseSettings()
    {
        GAttributeComposite* tree = m_settings;
        m_settings = nullptr;
        return tree;
    }
    GDriver* driver() const { return m_driver; }
    virtual size_t totalSize() const;
    virtual size_t publicSize() const;
    virtual size_t headerSize() const;
    virtual size_t regionSize() const;
    size_t imageSize() const { return totalSize(); }
    int isAdopted() const { return m_adopted; }
    // The held settings' top-level resolution; 0 when absent.
    int16_t xResolution() const;
    int16_t yResolution() const;

    // 1 when the DEVMODE carries a whole image of this driver and format:
    // at least 1172 bytes, the same narrow driver name and the same total
    // size, header size, format, engine format and capacity.
    virtual int isEqual(const DEVMODEW* devmode) const;
    virtual int copyRegion(uint8_t* to, const uint8_t* from, size_t length);
    virtual int copyBytes(uint8_t* to, const uint8_t* from, size_t length);
    // Serialises and compresses the tree into the image's region: the
    // compressed length, or 0 when the tree does not fit (region untouched).
    [[nodiscard]] virtual size_t packSettings(uint8_t* image, const GAttributeComposite* tree);
    // The tree a DEVMODE carries, restored as outside data; the caller owns
    // it. Null when the region is empty, corrupt or not a settings tree.
    [[nodiscard]] virtual GAttributeComposite* unpackSettings(const DEVMODEW* devmode);
    virtual int copyPublicTo(DEVMODEW* out);
    virtual int copyPublicFrom(const DEVMODEW* in);

    // How many bytes of a caller's DEVMODE may be read: dmSize +
    // dmDriverExtra.
    static size_t extentOf(const DEVMODEW* devmode);
    // The first 220 bytes of a caller's DEVMODE, with the fields past its
    // dmSize zero and their dmFields bits cleared.
    static void publicView(const DEVMODEW* devmode, uint8_t* view);

protected:
    // Keeps the tree (owned) in place of the held one.
    void replaceSettings(GAttributeComposite* tree);
    // Sets the private header of a new image.
    void presetHeader();
    void setAdopted(int adopted) { m_adopted = adopted; }
    // Copies the header fields (not the region) from one image to another.
    static void copyHeader(uint8_t* to, const uint8_t* from);

private:
    // The unpacked tree of a caller, made safe to hold: library lists come
    // from the held settings.
    void sanitise(GAttributeComposite* tree) const;

    GDriver* m_driver;
    std::unique_ptr<uint8_t[]> m_image;
    [[maybe_unused]] int m_ownsImage = 1;
    size_t m_imageSize;
    int m_adopted = 0;
    GAttributeComposite* m_settings = nullptr;
};
