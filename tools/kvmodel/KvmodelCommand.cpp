/*
 * Carries one model description through to a driver data file: the arguments are parsed, the text
 * is read with a size limit, split into sections, built into an object tree and turned into bytes,
 * and only then is the output opened. A mistake in the model therefore ends the run before the
 * output path is touched. Parser and builder report by throwing, while the file classes report
 * through a problem text; both end as one line on the error stream and status 1.
 */
#include "tools/kvmodel/KvmodelCommand.h"

#include "engine/foundation/MPersistentComposite.h"
#include "platform/files/InputFile.h"
#include "platform/files/OutputFile.h"
#include "platform/files/PrintableName.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvmodel/ModelBuilder.h"
#include "tools/kvmodel/ModelParser.h"

#include <memory>
#include <optional>

namespace {

// The largest model description read.
constexpr size_t kMaxDescriptionBytes = 16u << 20;

// The description format, after the options in kvmodel --help.
const char* const kFormat = R"(Builds the stored object that the driver server loads for a printer (one
object in the binary stream kind) from a model description, a text file of
sections and entries:

  # a comment; a '#' that starts a word also ends the line
  [kind argument ...]
  name = value value ...

Values are words or "quoted texts" (\" and \\ inside quotes). Numbers are
decimal or 0x hexadecimal. Texts are printable ASCII. Lines end with LF or
CR LF; a UTF-8 byte-order mark at the top is skipped. A description is at
most 16 MiB.

Paths name places in the printer's own configuration ("printer"), the PJL
writer's ("pjl") or the generator's ("generator"), followed by attribute
keys from the engine's key list, with or without their eAttr_ prefix:
printer.ModelInfo.PaperHandlingDevices. A key may carry a label that tells
apart siblings with the same key: printer.ResolutionModes.Resolution#600.
A section with several paths puts one shared object into each place.

Sections:
  [model]                 name = TEXT (the printer's name), mode = N (2),
                          plugins = NAME... (the UI plug-ins, bare module
                          names, in the device model's plug-in list)
  [pjl]                   name = TEXT
  [generator]             class = a registered generator class name,
                          name = TEXT (the language the job header enters)
  [configuration PLACE...]  attribute entries, added to each place
  [group PATH...]         an attribute composite at PATH, holding the
                          attribute entries; class = NAME makes another
                          registered composite class (MPersistentComposite
                          for anything that is not an attribute)
  [map PATH...]           an association list: CODE = value N,
                          CODE = string TEXT or CODE = select TEXT
  [media-pool PATH...]    resolutions = DPI... (the first is the one the
                          sizes are given at), rotations = 0 90 ...,
                          margins = LEFT TOP RIGHT BOTTOM (portrait, dots),
                          form = CODE NAME WIDTH HEIGHT (dots); one medium
                          per form, resolution and rotation
  [device LIST...]        a paper-handling device appended to each list:
                          name, kind = input|output, optional = yes|no,
                          installed = yes|no, detection = N, entry-rule = N,
                          display = ID TEXT [TEXT], entry = ID, then
                          tray = CODE NAME CAPACITY (input) or
                          bin = NUMBER NAME CAPACITY (output) lines for that
                          entry, select = ID
  [mappings LIST]         LIST is ResourceMappings, DriverStoredObject or
                          CustomFormMappings: map = SYSTEM DEVICE [RESOURCE]
  [page-filters]          filter = CLASS, one line per page filter, in the
                          order commands pass them before the printer

Attribute entries: KEY = value N | value32 N | string TEXT |
range MIN MAX STEP VALUE | bits N... (capability bits) |
display ID [TEXT] (a resource string, with the text shown without it) |
colorsmart N N N N N N (the colour-smart settings 0 to 255: two each for
text, graphics and photos).

Required: [model], [generator], [mappings ResourceMappings] and
[mappings DriverStoredObject].
)";

}  // namespace

int runKvmodel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // The format text is handed over with the usage and an example, so the help needs no branch of
    // its own here.
    kv::tools::ToolCommandLine commandLine("kvmodel",
        "builds the driver data file of a printer (the stored object the driver server loads) from its model "
        "description",
        {"kvmodel MODEL OUTPUT"}, {"kvmodel models/quillmark-q30-q80.kvmodel q30.kvm"}, kFormat);
    std::string input, output;
    commandLine.app().add_option("MODEL", input, "the model description, a text file")->required();
    commandLine.app().add_option("OUTPUT", output, "the driver data file to write")->required();
    // A status here means the run is over, after the help or a wrong command line; without one,
    // both paths are filled in.
    if (const std::optional<int> status = commandLine.parse(args, out, err)) return *status;
    try {
        const kv::platform::InputBytes text = kv::platform::readInputFile(input, kMaxDescriptionBytes);
        if (!text) {
            err << "kvmodel: " << kv::platform::printableName(input) << ": cannot read the file: " << text.problem()
                << '\n';
            return 1;
        }
        // The input path goes along so that messages can name the file. The parsed model is a
        // temporary that lives to the end of this statement, which covers the whole build, as the
        // builder only refers to it.
        const auto root = kvmodel::buildModel(kvmodel::parseModel(text.bytes, input));
        // The whole object is in memory before the output is opened, so a failed store leaves the
        // output path alone.
        const std::string bytes = kvmodel::storedBytes(*root);
        // One text collects the faults of three steps: storing, opening and writing. While it is
        // empty all is well, and the next step runs only then.
        std::string problem = bytes.empty() ? "the model could not be stored" : std::string();
        std::unique_ptr<kv::platform::OutputFile> file;
        if (problem.empty()) file = kv::platform::OutputFile::open(output, problem);
        // Commit is reached only when the write succeeded. If either fails, the file's own text
        // becomes the problem; if the open failed, file is null and open was given the problem
        // text to fill.
        if (file && !(file->write(bytes.data(), bytes.size()) && file->commit())) problem = file->problem();
        if (!problem.empty()) {
            err << "kvmodel: " << kv::platform::printableName(output) << ": cannot write the file: " << problem << '\n';
            return 1;
        }
    } catch (const std::exception& error) {
        // Builder messages already carry the description's name and, where there is one, the line,
        // so just the program name is put in front.
        err << "kvmodel: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
