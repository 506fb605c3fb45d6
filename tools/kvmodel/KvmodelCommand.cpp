#include "tools/kvmodel/KvmodelCommand.h"

#include "engine/foundation/MPersistentComposite.h"
#include "platform/files/AtomicFile.h"
#include "tools/kvmodel/ModelBuilder.h"
#include "tools/kvmodel/ModelParser.h"

#include <fstream>
#include <iterator>

namespace {

const char* const kUsage = "usage: kvmodel MODEL OUTPUT | kvmodel --help";

const char* const kHelp = R"(kvmodel MODEL OUTPUT

Builds the stored object that the driver server loads for a printer (one
object in the binary stream kind) from a model description, a text file of
sections and entries:

  # a comment; a '#' that starts a word also ends the line
  [kind argument ...]
  name = value value ...

Values are words or "quoted texts" (\" and \\ inside quotes). Numbers are
decimal or 0x hexadecimal. Texts are plain ASCII.

Paths name places in the printer's own configuration ("printer"), the PJL
writer's ("pjl") or the generator's ("generator"), followed by attribute
keys from the engine's key list, with or without their eAttr_ prefix:
printer.ModelInfo.PaperHandlingDevices. A key may carry a label that tells
apart siblings with the same key: printer.ResolutionModes.Resolution#600.
A section with several paths puts one shared object into each place.

Sections:
  [model]                 name = TEXT (the printer's name), mode = N (2)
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

Attribute entries: KEY = value N | value32 N | string TEXT |
range MIN MAX STEP VALUE | bits N... (capability bits).

Required: [model], [generator], [mappings ResourceMappings] and
[mappings DriverStoredObject].
)";

}  // namespace

int runKvmodel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() == 1 && args[0] == "--help") {
        out << kHelp;
        return out.flush() ? 0 : 1;
    }
    if (args.size() != 2) {
        err << kUsage << '\n';
        return 2;
    }
    const std::string& input = args[0];
    const std::string& output = args[1];
    try {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            err << "kvmodel: " << input << ": cannot read the file\n";
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (in.bad()) {
            err << "kvmodel: " << input << ": cannot read the file\n";
            return 1;
        }
        const auto root = kvmodel::buildModel(kvmodel::parseModel(text, input));
        const std::string bytes = kvmodel::storedBytes(*root);
        if (bytes.empty() || !kv::platform::replaceFile(output, bytes)) {
            err << "kvmodel: " << output << ": cannot write the file\n";
            return 1;
        }
    } catch (const std::exception& error) {
        err << "kvmodel: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
