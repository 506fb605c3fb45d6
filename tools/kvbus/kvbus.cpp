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
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvbus/Debug.h"
#include "tools/kvbus/Probe.h"
#include "tools/kvbus/Status.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// A further record needs only a row here. The name column is 16 wide, and the longest name,
// PrinterPortInfo, has 15 characters.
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

// Reads one capability item as 32-bit words. The size is asked for first to allocate the buffer;
// an item that has no data or cannot be read gives an empty list.
std::vector<uint32_t> wordsOfItem(const char* realName, uint32_t item)
{
    uint32_t size = GetDataSize(realName, item);
    std::vector<uint8_t> bytes(size);
    if (size == 0 || !GetDataFromSPC(realName, item, bytes.data(), &size)) return {};
    std::vector<uint32_t> words;
    // Only whole words are taken: 10 bytes give two words and the last two bytes are ignored. They
    // are decoded as little-endian whatever the byte order of the machine.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        words.push_back(kv::platform::LoadLittleEndian32(bytes.data() + i));
    return words;
}

// An empty list still prints its label, so every real name shows the same lines.
void printWords(const char* label, const std::vector<uint32_t>& words)
{
    std::printf("  %s:", label);
    for (uint32_t w : words)
        std::printf(" %u", w);
    std::printf("\n");
}

// Prints everything known for one real name: its strings, MIB type, word lists and event table.
// The strings and words come from the capability functions, the MIB type and the events from the
// bus.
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
        // Cleared for each string, so an item for which nothing is written prints as an empty line
        // entry and not as the previous item's text.
        char text[256] = {};
        GetStrDataFromSPC(realName, s.item, text, sizeof text);
        std::printf("  %s: %s\n", s.label, text);
    }
    uint32_t mib = 0;
    // The line is left out when the bus has no MIB type for the name, so a printed value is one
    // the bus returned.
    if (bus.GetPMLMIB(realName, &mib)) std::printf("  MIB type: %u\n", mib);
    std::vector<uint32_t> record = wordsOfItem(realName, eCapItem_CapabilityRecord);
    std::printf("  capability record:");
    // Words 0 and 13 are printed in hexadecimal and the others in decimal. The loop follows the
    // record's real length, so a shorter or empty record simply ends the line sooner.
    for (size_t i = 0; i < record.size(); ++i)
        std::printf(i == 0 || i == 13 ? " 0x%X" : " %u", record[i]);
    std::printf("\n");
    printWords("tray icons", wordsOfItem(realName, eCapItem_TrayIcons));
    printWords("result pictures", wordsOfItem(realName, eCapItem_ResultPictures));

    uint32_t size = 0;
    // Called first without a buffer to learn the size in bytes. The result is not tested, because
    // a size left at 0 leads to the "none" line below.
    bus.LoadEventTable(realName, nullptr, &size);
    // The size counts bytes and the vector counts rows, hence the division.
    std::vector<EventInfo> rows(size / sizeof(EventInfo));
    // The empty test comes first, so the second call is made only with a real buffer.
    if (rows.empty() || !bus.LoadEventTable(realName, rows.data(), &size)) {
        std::printf("  event table: none\n");
        return;
    }
    std::printf("  event table: %zu rows (type priority disposition code flags)\n", rows.size());
    for (const EventInfo& r : rows) {
        // Types without a name give a null pointer, which must not reach printf; the row then
        // shows just its numbers.
        const char* name = EventTypeName(r.EventType);
        std::printf("    %3u %3u %u 0x%08X %u  %s\n", r.EventType, r.Priority, r.Disposition, r.ErrorCode, r.Flags,
            name ? name : "");
    }
}

// Returns 1 when the bus cannot be created. On success the bus is left in place for main to
// delete.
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
    // The list counts from 1, so the loop includes Count() itself; starting at 0 would ask for an
    // entry outside the list's numbering.
    for (uint32_t i = 1; i <= names.Count(); ++i)
        printRealName(*bus, names.Find(i));
    return 0;
}

// The command's status, made a failure when its output could not be written
// (for example to a full device).
int withOutputChecked(int status)
{
    // Output is buffered, so a full device may show up only when the buffer is flushed. ferror
    // also catches a write that failed earlier, even if this last flush succeeds.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "kvbus: cannot write the output\n");
    // A command that failed keeps its own status, such as 2 for an unknown query id; only a
    // success is turned into 1.
    return status == 0 ? 1 : status;
}

// What an operand of the probe commands holds.
std::string operandSummary(const std::string& operand)
{
    // The names have to be spelled as in probeCommands. An operand that is not listed gets an
    // empty summary in the help but works otherwise.
    const std::pair<const char*, const char*> summaries[] = {
        {"PORT", "the port, as LPT1: or a network port's name"},
        {"OBJECT", "the management object, dotted (1.1.3.2)"},
        {"TYPE", "the object's type"},
        {"VALUE", "the value written, decimal or 0x hexadecimal, or the text"},
        {"SECONDS", "how long to wait for traps"},
        {"TEXT", "the text written"},
    };
    for (const auto& [name, summary] : summaries)
        if (operand == name) return summary;
    return {};
}

}  // namespace

// Builds the command line, parses it once and runs the command that was given. Command results
// pass through withOutputChecked, so output lost on the way is reported as a failure.
int main(int argc, char** argv)
{
    std::vector<std::string> forms = {"kvbus [sizes|realnames]", "kvbus ports", "kvbus query PRINTER ID [PARAMETER]",
        "kvbus watch PRINTER [SECONDS]", "kvbus debug [--png FILE] [killall|showall|hideall | COMMAND...]"};
    // The probe forms are made from the same table as the subcommands below, so the usage text
    // cannot drift from what is accepted: "get" gives "kvbus probe get PORT OBJECT TYPE".
    for (const ProbeCommand& probe : probeCommands()) {
        std::string form = std::string("kvbus probe ") + probe.name;
        for (const char* operand : probe.operands)
            form += std::string(" ") + operand;
        forms.push_back(form);
    }
    kv::tools::ToolCommandLine commandLine("kvbus",
        "a command-line client of the status bus; without a command it prints the record sizes and the supported "
        "real names",
        forms, {"kvbus realnames", "kvbus probe local LPT1:"});
    CLI::App& app = commandLine.app();
    // None or one command: none is allowed because it selects the default output at the end of
    // main.
    app.require_subcommand(0, 1);
    // The options below write into these variables while parsing, so they have to live until the
    // command has run. `printer` is shared by query and watch, which cannot both be given.
    // `picture` keeps its initial value when --png is absent.
    std::string printer, queryId, parameter, picture = "debugwindow.png";
    long seconds = 0;
    std::vector<std::string> words;
    CLI::App* sizes = commandLine.addCommand(app, "sizes", "prints the byte sizes of the records of the bus interface");
    CLI::App* realNames =
        commandLine.addCommand(app, "realnames", "prints the supported real names and their capability data");
    CLI::App* ports = commandLine.addCommand(app, "ports", "prints the ports of the printers of supported models");
    CLI::App* query = commandLine.addCommand(app, "query", "connects to the printer and prints one status record");
    query->add_option("PRINTER", printer, "the printer's name")->required();
    query->add_option("ID", queryId, "the status query's id")->required();
    query->add_option("PARAMETER", parameter, "the query's parameter, decimal or 0x hexadecimal (default 0)");
    CLI::App* watch = commandLine.addCommand(
        app, "watch", "prints the printer's current event, and again each time it changes, until interrupted");
    watch->add_option("PRINTER", printer, "the printer's name")->required();
    watch->add_option("SECONDS", seconds, "stop after this many seconds");
    CLI::App* debug = commandLine.addCommand(app, "debug",
        "the bus's debug window: closes, shows or hides one open in another process, or chooses its menu commands "
        "in order, prints its log and pictures it");
    debug->add_option("--png", picture, "where the picture goes (default debugwindow.png)")->type_name("FILE");
    // Bound to a vector, so it collects any number of words; readDebugWords later decides whether
    // they make sense together.
    debug->add_option("COMMAND", words, "killall, showall or hideall, or menu command numbers");
    CLI::App* probe = commandLine.addCommand(app, "probe", "talks to one printer by hand");
    // Unlike the program itself, probe does nothing without a subcommand, so exactly one is
    // required.
    probe->require_subcommand(1);
    // Pairs each probe subcommand with the strings its operands are parsed into.
    std::vector<std::pair<CLI::App*, std::vector<std::string>>> probes;
    for (const ProbeCommand& command : probeCommands()) {
        CLI::App* sub = commandLine.addCommand(*probe, command.name, command.summary);
        // Sized to the operand count once and not resized afterwards, because the options keep
        // references to the strings. When the outer vector grows it moves the inner vectors, and
        // their strings stay at the same addresses.
        probes.emplace_back(sub, std::vector<std::string>(command.operands.size()));
        for (size_t i = 0; i < command.operands.size(); ++i)
            sub->add_option(command.operands[i], probes.back().second[i], operandSummary(command.operands[i]))
                ->required();
    }
    // A value means the run ends here with that status and no command is started. argv[0] is left
    // out, as the parser expects only the words after the program name.
    if (const std::optional<int> status =
            commandLine.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    // The operands are all required options, so after a successful parse the vector holds as many
    // filled words as runProbe indexes.
    for (const auto& [sub, operands] : probes)
        if (sub->parsed()) return withOutputChecked(runProbe(sub->get_name(), operands));
    if (ports->parsed()) return withOutputChecked(runPorts());
    if (query->parsed()) return withOutputChecked(runQuery(printer, queryId, parameter));
    if (watch->parsed()) return withOutputChecked(runWatch(printer, seconds));
    if (debug->parsed()) {
        // The parser accepts any words here, so a wrong mix is detected only now and refused
        // before a window is opened.
        const std::optional<DebugRequest> request = readDebugWords(words);
        if (!request) return commandLine.refuse("debug takes a command word alone, or menu command numbers", std::cerr);
        return withOutputChecked(runDebug(*request, picture));
    }
    int status = 0;
    // Each test asks whether the other command was given: "sizes" alone skips the real names,
    // "realnames" alone skips the sizes, and with no command both tests hold and both parts are
    // printed in this order.
    if (!realNames->parsed()) printSizes();
    if (!sizes->parsed()) status = printRealNames();
    // Releases the bus that printRealNames leaves behind; the commands from Status.cpp delete it
    // themselves.
    Bus::DeleteInstance();
    return withOutputChecked(status);
}
