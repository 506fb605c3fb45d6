#pragma once
#include <cstdint>
#include <ostream>

class MPersistentObject;

// A diagnostic writer of object trees: one line per object, indented by
// depth. The stream is borrowed and must outlive the dumper.
class GTreeDumper {
public:
    // The state, default state and configuration of a device, shown in
    // device mode. The device layer supplies the function that finds them;
    // it answers false for an object that is not a device.
    struct DeviceParts {
        const MPersistentObject* state = nullptr;
        const MPersistentObject* defaultState = nullptr;
        const MPersistentObject* configuration = nullptr;
    };
    using DevicePartsFunction = bool (*)(const MPersistentObject* object, DeviceParts& parts);
    static void setDevicePartsFunction(DevicePartsFunction function);

    explicit GTreeDumper(std::ostream* out, int32_t mode = 1) : m_out(out), m_mode(mode) { }

    // Writes the object's line at the given depth; 0 when the stream has
    // failed and the walk should stop.
    int dumpObject(const MPersistentObject* object, uint32_t depth);
    void indent(uint32_t depth);
    int32_t mode() const { return m_mode; }

private:
    // One labelled sub-tree of a device: its root one level deeper, its
    // children two levels deeper.
    int dumpDevicePart(const char* label, const MPersistentObject* part, uint32_t depth);

    std::ostream* m_out;
    int32_t m_mode;  // 1 also dumps the state, default and configuration of devices
};

// Dumps the object and, below it, each of its children one level deeper.
// Answers 0 once a dump answered 0.
extern "C" int DumpTree(const MPersistentObject* object, uint32_t depth, GTreeDumper* dumper);
