/*
 * Gives tests direct access to the simulated spooler's stored state. Printer and port changes run
 * as lambdas inside updateState, which reads the state under the exclusive lock, stores it if the
 * lambda answers true, and sends the queued notices after unlocking. Job calls work on the record
 * and data files in the spool directory instead.
 */
#include "platform/spooler/SpoolerControl.h"

#include "platform/files/ReadScope.h"
#include "platform/spooler/SpoolerCommon.h"
#include "platform/spooler/SpoolerNotify.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kv::platform {

using namespace spooler;

void SpoolerControl::reset() { resetState(); }

std::vector<SpooledJob> SpoolerControl::jobs(std::u16string_view printer)
{
    std::vector<SpooledJob> jobs;
    for (auto& job : readJobRecords()) {
        if (!printer.empty() && !equalsIgnoreCase(job.printer, printer)) continue;
        std::ifstream data(jobPaths(job.id).data, std::ios::binary);
        // A data file that cannot be opened yields no bytes, and the job is still listed.
        job.bytes.assign(std::istreambuf_iterator<char>(data), std::istreambuf_iterator<char>());
        jobs.push_back(std::move(job));
    }
    return jobs;
}

bool SpoolerControl::markPrinted(DWORD jobId)
{
    for (auto& job : readJobRecords()) {
        if (job.id != jobId) continue;
        // A second call for the same job answers false, since the first left it printed.
        if (job.state != SpooledJobState::eQueued) return false;
        job.state = SpooledJobState::ePrinted;
        return writeJobRecord(job);
    }
    return false;
}

size_t SpoolerControl::removeEndedJobs(std::u16string_view printer)
{
    size_t removed = 0;
    for (const auto& job : readJobRecords()) {
        if (job.state == SpooledJobState::eSpooling) continue;
        if (!printer.empty() && !equalsIgnoreCase(job.printer, printer)) continue;
        // The record goes first: bytes without a record are no job, and the
        // next reader of the jobs removes them if this one could not.
        const JobPaths paths = jobPaths(job.id);
        // Held for one job at a time, so others can take the lock between two removals.
        StateLock lock(true);
        std::error_code ec;
        // False also when the record is already gone, so a job someone else removed is not
        // counted.
        if (!std::filesystem::remove(paths.record, ec)) continue;
        std::filesystem::remove(paths.data, ec);
        ++removed;
    }
    // The operation sees the queue it left.
    if (removed > 0) ReadScope::forget();
    return removed;
}

void SpoolerControl::putPrinter(const PrinterRecord& printer)
{
    updateState([&](SpoolerState& state) {
        if (PrinterRecord* existing = state.findPrinter(printer.name))
            *existing = printer;
        else
            state.printers.push_back(printer);
        // Only a printer without a server name can become the default here, and only while there
        // is none.
        if (state.defaultPrinter.empty() && printer.serverName.empty()) state.defaultPrinter = printer.name;
        // A queued notice also makes updateState raise the change count.
        state.notices.push_back({kSpoolerWinIniChange, u"devices"});
        return true;
    });
}

bool SpoolerControl::setPrinterStatus(std::u16string_view printer, DWORD status)
{
    return updateState([&](SpoolerState& state) {
        PrinterRecord* r = state.findPrinter(printer);
        if (r) r->status = status;
        // False for an unknown printer makes updateState skip the write.
        return r != nullptr;
    });
}

void SpoolerControl::putPort(const PortRecord& port)
{
    updateState([&](SpoolerState& state) {
        if (PortRecord* existing = state.findPort(port.name))
            *existing = port;
        else
            state.ports.push_back(port);
        return true;
    });
}

bool SpoolerControl::removePort(std::u16string_view name)
{
    return updateState([&](SpoolerState& state) {
        PortRecord* r = state.findPort(name);
        // The pointer lies inside the vector's own storage, so its distance from data() is the
        // index: 2 for the third port.
        if (r) state.ports.erase(state.ports.begin() + (r - state.ports.data()));
        return r != nullptr;
    });
}

SpoolerState SpoolerControl::state() { return loadState(); }

}  // namespace kv::platform
