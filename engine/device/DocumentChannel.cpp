#include "engine/device/DocumentChannel.h"

#include "engine/commands/GDocumentStart.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/GProviderList.h"

namespace {

constexpr uint16_t kNoChannel = 601;

}  // namespace

// A channel that comes with the document is never taken as the device's own,
// even when the device made one for an earlier document: two devices must
// not both delete it.
uint16_t OpenDocumentChannel(GPeripheral& device, GDocumentStart& start)
{
    if (GOutputChannel* given = start.outputChannel()) {
        device.setOutputChannel(given, 0);
        return 0;
    }
    GOutputChannel* made = GProviderList::instance().createChannel(start.hostContext(), start.outputName(), 0);
    if (made == nullptr || !made->isGood()) {
        delete made;
        device.setOutputChannel(nullptr, 0);
        return kNoChannel;
    }
    if (made->open(start.documentName(), 0) != 0) {
        delete made;
        device.setOutputChannel(nullptr, 0);
        return kNoChannel;
    }
    device.setOutputChannel(made, 1);
    start.setOutputChannel(made);
    return 0;
}
