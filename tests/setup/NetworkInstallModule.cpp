// A stand-in network-install wizard for the tests. Its script comes from the
// environment: KV_TEST_WIZARD_ANSWER (the gather answer, default 0),
// KV_TEST_WIZARD_STATE (default 0), KV_TEST_WIZARD_KIND (the print-path
// kind, default 0) and KV_TEST_WIZARD_FINISH (the finish answer, default 0).
// Every call is appended as one line to the file KV_TEST_WIZARD_JOURNAL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Reads the environment on every call, so a test can change the script between two calls. An unset
// variable and text that is not a number both give 0.
int32_t scripted(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

// Opens in append mode and closes again for each line, so the line is in the file before the call
// returns. Without the variable nothing is recorded.
void journal(const std::string& line)
{
    if (const char* file = std::getenv("KV_TEST_WIZARD_JOURNAL")) std::ofstream(file, std::ios::app) << line << "\n";
}

// Building a std::string from a null pointer is undefined, so null is written out as a word that a
// journal can show.
std::string textOf(const char* text) { return text ? text : "(null)"; }

int32_t copyName(const char* name, char* buffer, int32_t size, int32_t* length)
{
    auto n = static_cast<int32_t>(std::strlen(name));
    if (!buffer || n >= size) return 1;
    std::memcpy(buffer, name, static_cast<size_t>(n) + 1);
    if (length) *length = n;
    return 0;
}

}  // namespace

extern "C" {

// C linkage and default visibility keep the plain name findable at run time even where a build
// hides symbols. The caller's pointer is written unchecked, so it must not be null.
__attribute__((visibility("default"))) int32_t INPW_getState(int32_t* state)
{
    *state = scripted("KV_TEST_WIZARD_STATE");
    journal("getState " + std::to_string(*state));
    return 0;
}

__attribute__((visibility("default"))) int32_t INPW_gatherNetworkInfo()
{
    journal("gather");
    return scripted("KV_TEST_WIZARD_ANSWER");
}

// Shares its answer with the forward gather, so only the journal shows which of the two was
// called.
__attribute__((visibility("default"))) int32_t INPW_gatherNetworkInfoBack()
{
    journal("gatherBack");
    return scripted("KV_TEST_WIZARD_ANSWER");
}

__attribute__((visibility("default"))) int32_t INPW_reset()
{
    journal("reset");
    return 0;
}

__attribute__((visibility("default"))) int32_t INPW_setBitmap(const char* product, int32_t bitmapId)
{
    journal("setBitmap " + textOf(product) + " " + std::to_string(bitmapId));
    return 0;
}

__attribute__((visibility("default"))) int32_t INPW_setModelStringFilter(
    const char* product, const char* filter, int32_t flags)
{
    journal("setModelStringFilter " + textOf(product) + " " + textOf(filter) + " " + std::to_string(flags));
    return 0;
}

__attribute__((visibility("default"))) int32_t INPW_setLanguage(int32_t index)
{
    journal("setLanguage " + std::to_string(index));
    return 0;
}

__attribute__((visibility("default"))) int32_t INPW_getSelectedPrintPath(int32_t* kind)
{
    *kind = scripted("KV_TEST_WIZARD_KIND");
    journal("getSelectedPrintPath " + std::to_string(*kind));
    return 0;
}

__attribute__((visibility("default"))) int32_t INPW_getQueueName(char* buffer, int32_t size, int32_t* length)
{
    // Recorded before the copy, so a call refused for a small buffer still appears with the size
    // it offered.
    journal("getQueueName " + std::to_string(size));
    return copyName("\\\\server\\quill", buffer, size, length);
}

__attribute__((visibility("default"))) int32_t INPW_getPortName(char* buffer, int32_t size, int32_t* length)
{
    journal("getPortName " + std::to_string(size));
    return copyName("IP_10.1.2.3", buffer, size, length);
}

// The work value is set to 0 whatever the script says; only the return value is scripted.
__attribute__((visibility("default"))) int32_t INPW_finishNetworkInstall(int32_t* work, int32_t reserved)
{
    *work = 0;
    journal("finish " + std::to_string(reserved));
    return scripted("KV_TEST_WIZARD_FINISH");
}

__attribute__((visibility("default"))) int32_t INPW_cleanup()
{
    journal("cleanup");
    return 0;
}
}
