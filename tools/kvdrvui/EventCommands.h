#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// kvdrvui job PRINTER [--pages N] [--devmode FILE] [--png DIR]
//
// Plays an application's print job through DrvDocumentEvent of KVDRVUI
// loaded from the driver directory, on a device context drawing into an
// image of 850 by 1100 dots: CREATEDCPRE and CREATEDCPOST (with the DEVMODE
// of the file, else the printer's current one), STARTDOC and STARTDOCPOST,
// STARTPAGE, the application's drawing and ENDPAGE for each of N pages
// (default 1, at most 99), ENDDOCPRE, ENDDOCPOST and DELETEDC. It prints
// each event's answer, bytes 256 to 261 of the DEVMODE copy the library
// made, the escapes sent on each page with their records, and the lines the
// job-hook library journalled during the job. With --png each page's
// picture is written as DIR/page-N.png (from 1), each file whole or not at
// all.
//
// Answers 0 when every event answered as a job expects and every picture
// was written, 1 otherwise, 2 for a wrong command line.
// kvdrvui event PRINTER NAME
//
// Sends the printer event NAME (add-connection, delete-connection,
// initialize, delete, cache-refresh, cache-delete, or a number) through
// DrvPrinterEvent and prints its answer. Answers 0 when the library
// answered TRUE, 1 otherwise, 2 for a wrong command line.
//
// kvdrvui check PRINTER FILE
//
// Asks DevQueryPrintEx whether a job with the DEVMODE of FILE may print and
// prints the answer and, when it may not, the library's reason. Answers 0
// when it may, 1 when not or on failure, 2 for a wrong command line.
namespace kvdrvui {

// The printer event of a name (add-connection, delete-connection,
// initialize, delete, cache-refresh, cache-delete) or a decimal number up to
// 9999; empty when the text is neither.
std::optional<int> eventNumber(const std::string& name);

// A page count of kvdrvui job, 1 to 99; empty when the text is not one.
std::optional<int> jobPageCount(const std::string& text);

// What kvdrvui job plays: N pages (1 to 99), the DEVMODE file, the folder of
// the pictures.
struct JobRequest {
    int pages = 1;
    std::optional<std::filesystem::path> devmode, pictures;
};

// `event` is a name or number eventNumber knows.
int runEvent(const std::string& printer, const std::string& event, std::ostream& out, std::ostream& err);
int runCheck(const std::string& printer, const std::filesystem::path& file, std::ostream& out, std::ostream& err);
int runJob(const std::string& printer, const JobRequest& request, std::ostream& out, std::ostream& err);

}  // namespace kvdrvui
