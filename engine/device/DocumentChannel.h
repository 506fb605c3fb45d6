#pragma once
#include <cstdint>

class GDocumentStart;
class GPeripheral;

// Gives `device` the output channel of the document that `start` begins.
// A channel the command already carries is used and stays its opener's.
// Otherwise the provider list makes one from the command's output name and
// host context, and it is opened with the document name and without PJL framing;
// the device owns it and the command carries it for the later devices of the
// pass. Answers 0, or 601 when no good channel can be made or opened (the
// device then holds none).
[[nodiscard]] uint16_t OpenDocumentChannel(GPeripheral& device, GDocumentStart& start);
