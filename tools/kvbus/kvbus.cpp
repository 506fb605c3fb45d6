// kvbus: a command-line client of the status bus.
//   kvbus sizes       the byte sizes of the records of the bus interface
//   kvbus realnames   the supported real names and their capability data
//   kvbus probe ...   one printer by hand: a local port's device ID, objects
//                     and traps, a network port's printer over SNMP
//   kvbus ports       the ports of the printers of supported models
//   kvbus query PRINTER ID [PARAMETER]
//                     connects to the printer and prints one status record
//   kvbus watch PRINTER [SECONDS]
//                     prints the printer's current event, and again each time
//                     it changes, until interrupted (or SECONDS have passed)
//   kvbus debug [--png FILE] [killall|showall|hideall | COMMAND...]
//                     the bus's debug window: chooses its menu commands in
//                     order, prints its log and pictures it (Debug.h)
// Without a command it prints both.
#include "platform/kvcommon/CISStringList.h"
#include "platform/bytes/LittleEndian.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/EventType.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"
#include "tools/kvbus/Debug.h"
#include "tools/kvbus/Probe.h"
#include "tools/kvbus/Status.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void printSizes()
{
    const struct {
        const char* name;
        size_t size;
    } records[] = {
        {"PrinterPortInfo", sizeof(PrinterPortInfo)},
        {"DiscoverInfo", sizeof(DiscoverInfo)},
        {"EventInfo", sizeof(EventInfo)},
        {"EventRecord", sizeof(EventRecord)},
        {"JobTime", sizeof(JobTime)},
        {"MachineData", sizeof(MachineData)},
        {"_EventDataInfo", sizeof(_EventDataInfo)},
    };
    for (const auto& r : records)
        std::printf("%-16s %4zu\n", r.name, r.size);
}

std::vector<uint32_t> wordsOfItem(const char* realName, uint32_t item)
{
    uint32_t size = GetDataSize(realName, item);
    std::vector<uint8_t> bytes(size);
    if (size == 0 || !GetDataFromSPC(realName, item, bytes.data(), &size)) return {};
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        words.push_back(kv::platform::LoadLittleEndian32(bytes.data() + i));
    return words;
}

void printWords(const char* label, const std::vector<uint32_t>& words)
{
    std::printf("  %s:", label);
    for (uint32_t w : words)
        std::printf(" %u", w);
    std::printf("\n");
}

void printRealName(Bus& bus, const char* realName)
{
    std::printf("%s\n", realName);
    const struct {
        uint32_t item;
        const char* label;
    } strings[] = {
        {eCapItem_ModelString, "model (group)"},
        {eCapItem_FamilyName, "family"},
        {eCapItem_WebHost, "web site"},
        {eCapItem_SampleReportUrl, "sample report"},
        {eCapItem_UsageReportUrl, "usage report"},
        {eCapItem_DriverUpdateUrl, "driver update"},
        {eCapItem_RegistrationUrl, "registration"},
    };
    for (const auto& s : strings) {
        char text[256] = {};
        GetStrDataFromSPC(realName, s.item, text, sizeof text);
        std::printf("  %s: %s\n", s.label, text);
    }
    uint32_t mib = 0;
    if (bus.GetPMLMIB(realName, &mib)) std::printf("  MIB type: %u\n", mib);
    std::vector<uint32_t> record = wordsOfItem(realName, eCapItem_CapabilityRecord);
    std::printf("  capability record:");
    for (size_t i = 0; i < record.size(); ++i)
        std::printf(i == 0 || i == 13 ? " 0x%X" : " %u", record[i]);
    std::printf("\n");
    printWords("tray icons", wordsOfItem(realName, eCapItem_TrayIcons));
    printWords("result pictures", wordsOfItem(realName, eCapItem_ResultPictures));

    uint32_t size = 0;
    bus.LoadEventTable(realName, nullptr, &size);
    std::vector<EventInfo> rows(size / sizeof(EventInfo));
    if (rows.empty() || !bus.LoadEventTable(realName, rows.data(), &size)) {
        std::printf("  event table: none\n");
        return;
    }
    std::printf("  event table: %zu rows (type priority disposition code flags)\n", rows.size());
    for (const EventInfo& r : rows) {
        const char* name = EventTypeName(r.EventType);
        std::printf("    %3u %3u %u 0x%08X %u  %s\n", r.EventType, r.Priority, r.Disposition, r.ErrorCode, r.Flags,
            name ? name : "");
    }
}

int printRealNames()
{
    Bus* bus = Bus::Instance();
    if (!bus) {
        std::fprintf(stderr, "kvbus: the bus cannot be created\n");
        return 1;
    }
    CISStringList names;
    int count = bus->GetAllSupportedRealNames(&names);
    std::printf("%d supported real names\n", count);
    for (uint32_t i = 1; i <= names.Count(); ++i)
        printRealName(*bus, names.Find(i));
    return 0;
}

// The command's status, made a failure when its output could not be written
// (for example to a full device).
int withOutputChecked(int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "kvbus: cannot write the output\n");
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "probe") == 0) return withOutputChecked(runProbe(argc - 1, argv + 1));
    if (argc >= 2 && std::strcmp(argv[1], "ports") == 0) return withOutputChecked(runPorts(argc - 1, argv + 1));
    if (argc >= 2 && std::strcmp(argv[1], "query") == 0) return withOutputChecked(runQuery(argc - 1, argv + 1));
    if (argc >= 2 && std::strcmp(argv[1], "watch") == 0) return withOutputChecked(runWatch(argc - 1, argv + 1));
    if (argc >= 2 && std::strcmp(argv[1], "debug") == 0) return withOutputChecked(runDebug(argc - 1, argv + 1));
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "sizes") != 0 && std::strcmp(argv[1], "realnames") != 0)) {
        std::fprintf(
            stderr, "usage: kvbus [sizes|realnames|ports|query PRINTER ID|watch PRINTER|debug ...|probe ...]\n");
        return 2;
    }
    int status = 0;
    if (argc == 1 || std::strcmp(argv[1], "sizes") == 0) printSizes();
    if (argc == 1 || std::strcmp(argv[1], "realnames") == 0) status = printRealNames();
    Bus::DeleteInstance();
    return withOutputChecked(status);
}
