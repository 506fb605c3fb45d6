#pragma once
#include "driverui/GNTDriver.h"
#include "engine/driver/GUIDriver.h"
#include "platform/spooler/Winspool.h"

// The printer part of the per-printer driver object: the spooler handle the
// caller gave, and a second handle of the same printer opened with all
// access for the writes the first may not make. While write mode is on, the
// second handle is the one in use; it can be on only while that handle is
// open.
class GNTUIDriver : public GNTDriver, public GUIDriver {
public:
    // The handle is the caller's and stays theirs; the names become the
    // driver's; the application flags are read last.
    GNTUIDriver(
        HANDLE printerHandle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName);
    // Closes an open write handle.
    ~GNTUIDriver() override;

    // The write handle while write mode is on, else the caller's handle.
    HANDLE printerHandle() override;
    // Adds the driver's forms to the spooler's forms: a printer form for each
    // medium of the current pool without a DEVMODE paper code, named by the
    // resource library, then for each custom size of the configuration;
    // none for a size a user or printer form already has. 1 when a form was
    // added.
    virtual int installForms();
    // Answers a DC_ capability query for the caller's DEVMODE (a settings
    // object made for the query): a count or value, with the arrays written
    // into `output` when it is given; -1 for an index without an answer or
    // an answer that cannot be made.
    virtual int32_t deviceCapabilities(
        HANDLE printer, const char16_t* deviceName, int16_t index, void* output, const DEVMODEW* devmode);

    // The capability operations, on the query's settings object. Arrays:
    // bin names 24 characters, paper names 64 characters, sizes POINTs in
    // tenths of a millimetre, resolutions (x, y) pairs of 32-bit values.
    virtual int32_t binNames(void* output);
    virtual int32_t bins(void* output);
    virtual int32_t copies();
    virtual int32_t driverVersion();
    virtual int32_t duplex();
    virtual int32_t enumResolutions(void* output);
    virtual int32_t extraSize();
    virtual int32_t fields();
    virtual int32_t fileDependencies(void* output);
    virtual int32_t maxExtent();
    virtual int32_t minExtent();
    virtual int32_t orientation();
    virtual int32_t paperNames(void* output);
    virtual int32_t papers(void* output);
    virtual int32_t paperSizes(void* output);
    virtual int32_t publicSize();
    virtual int32_t trueType();
    virtual int32_t specVersion();
    virtual int32_t otherCapability(int16_t index, void* output);
    virtual int32_t collate();
    // The private help-file query: 1538, and with an output the word 0x5049
    // and three 512-byte narrow name fields at 2, 514 and 1026.
    virtual int32_t helpFiles(void* output);
    // The offered forms (isFormOffered) in the spooler's order into
    // whichever outputs are given: the count, -1 when there is none.
    virtual int32_t enumeratePapers(char16_t* names, uint16_t* numbers, POINT* sizes);
    // Opens the write handle (closing one already open): 1, or 0 with none.
    virtual int openPrinterForWrite();
    // Closes the write handle and leaves write mode: 1.
    virtual int closePrinter();
    // Write mode becomes `mode` == 1; never on without a write handle.
    virtual void setWriteMode(int mode);
    // Writes "RegWriteTest" = 1 through the handle in use, else through a new
    // write handle with write mode on, which then stays on: 1 when a write
    // succeeded.
    virtual int probeWriteAccess();
    // Makes the DEVMODE object's image the printer's default DEVMODE: the
    // spooler's answer, or 0 without a DEVMODE object or printer handle.
    virtual int storePrinterDevMode();

    int writeMode() const { return m_writeMode; }
    HANDLE writeHandle() const { return m_writeHandle; }

    // GDriver
    // The engine's invalidation, then the key's handle and names, then the
    // application flags again. An open write handle is closed: it is the
    // previous printer's.
    void invalidate(const GServerKey* key) override;
    // A new key with this driver's handle and names; the caller's.
    [[nodiscard]] GServerKey* key() override;
    // The engine's query; when it answered, the UI plug-ins of the device
    // model then take what the printer reported into the working settings
    // (made first when there are none): 1 when a plug-in answered non-zero,
    // else the engine's answer.
    uint16_t queryDeviceConfiguration() override;

protected:
    // Puts `handle` in place of the handle given at construction (which
    // stays its owner's) and answers that handle.
    HANDLE replacePrinterHandle(HANDLE handle)
    {
        const HANDLE given = m_printerHandle;
        m_printerHandle = handle;
        return given;
    }

private:
    // A special medium's size as width (low word) and height (high word).
    int32_t extent(int16_t mediaCode);

    HANDLE m_printerHandle;
    HANDLE m_writeHandle = nullptr;
    int m_writeMode = 0;
};
