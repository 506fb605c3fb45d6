// An add-on peripheral library for the device chain tests. It exports the
// generic pair of entries, and only the create entry of the PCL XL pair so
// that a library lacking an entry can be shown refused. Every entry call and
// every command the add-on sees is appended, one word per line, to the file
// named by KV_TEST_ADDON_LOG; a page start answers the status in
// KV_TEST_ADDON_STATUS (0 when unset).
#include "engine/device/GPeripheral.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

void note(const char* event)
{
    if (const char* path = std::getenv("KV_TEST_ADDON_LOG")) std::ofstream(path, std::ios::app) << event << '\n';
}

class TestAddOn : public GPeripheral {
public:
    TestAddOn* newSpecies() const override { return new TestAddOn; }
    TestAddOn* copy() const override { return new TestAddOn(*this); }
    int32_t capabilities() const override { return 0; }

    uint16_t visitDocumentStart(GDocumentStart* command) override
    {
        note("document-start");
        return GPeripheral::visitDocumentStart(command);
    }
    uint16_t visitPageStart(GPageStart* command) override
    {
        note("page-start");
        (void)GPeripheral::visitPageStart(command);
        const char* status = std::getenv("KV_TEST_ADDON_STATUS");
        return static_cast<uint16_t>(status ? std::atoi(status) : 0);
    }
    uint16_t visitDocumentEnd(GDocumentEnd* command) override
    {
        note("document-end");
        return GPeripheral::visitDocumentEnd(command);
    }
};

// The arguments of the create entry: two nulls.
void* createAddOn(void* const* arguments)
{
    note(arguments != nullptr && arguments[0] == nullptr && arguments[1] == nullptr ? "create" : "create-bad");
    return static_cast<GPeripheral*>(new TestAddOn);
}

}  // namespace

extern "C" {

void* _C_GENERIC_ADDON(void* const* arguments) { return createAddOn(arguments); }

void* _D_GENERIC_ADDON(void* const* arguments)
{
    note("destroy");
    delete static_cast<GPeripheral*>(arguments[0]);
    return nullptr;
}

void* _C_PCLXL_ADDON(void* const* arguments) { return createAddOn(arguments); }
}
