#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class GAttributeComposite;
class GDriver;
class GJobKeysLibrary;
struct DOCINFOW;

// The job hooks of one driver object: the job-hook library's binding of the
// current document, which exists from STARTDOC until the document ends or is
// aborted, and only while the library opened a job. Every failure leaves no
// binding and the document prints without job hooks.
class GJobKeys {
public:
    GJobKeys();
    // Unloads a library still bound.
    ~GJobKeys();
    GJobKeys(const GJobKeys&) = delete;
    GJobKeys& operator=(const GJobKeys&) = delete;

    // Drops a binding left from an earlier document, then begins a job with
    // "Application", the document's name, the printer's name, the output (the
    // document's, else the driver's port) twice and the job record.
    void startDoc(GDriver& driver, const GAttributeComposite* settings, const DOCINFOW* document);
    void endPage(GDriver& driver, const GAttributeComposite* settings);
    void endDoc(GDriver& driver, const GAttributeComposite* settings);
    void abortDoc(GDriver& driver, const GAttributeComposite* settings);

    // The 32-byte job record: 4 at 4, the engine's major version at 8, the
    // copies (364 -> 291, else 1) at 10, the configuration's 434 (else 2) at
    // 12, the engine's second version word at 28, zero elsewhere.
    static std::vector<uint8_t> jobRecord(const GDriver& driver, const GAttributeComposite* settings);

    const GJobKeysLibrary* binding() const { return m_library.get(); }

private:
    std::unique_ptr<GJobKeysLibrary> m_library;
};
