#pragma once
#include <cstdint>
#include <optional>
#include <span>

class GAttributeComposite;
class GRangeAttribute;
class MPersistentObject;
class RWCString;

// Where each setting of a printer's settings tree lives. The driver, the
// settings pages, the job context, the generators and the tools reach the
// keys below through these accessors, so that no key is written in one place
// and read in another.
//
// The tree (a `GAttributeComposite`, as a DEVMODE carries it and the model's
// DefaultSettings give it):
//
//   root                the document view: what the DEVMODE's public fields
//                       are read from and written to and what the sheets
//                       write: Orientation, PaperSize, Copies, Collate,
//                       Duplex, PaperSource, MediaTypeName, ScalePercent,
//                       FitToSize, FitToSizeMode, FitToSizePaperSize,
//                       ReversePageOrder, MediaPoolSelect711,
//                       MarginAdjustedMedia, SeparateAlternatePages with
//                       AlternatePaperSource and AlternateMediaTypeName,
//                       NupSettings (PagesPerSheet and its two options),
//                       PclPrintQuality, ColorMode, GrayscaleOutput,
//                       MeasurementUnit (the size texts' unit), the About
//                       box's ProductFamilyText, ProductModelText and
//                       ProductDescriptionText, CustomPaperSizes (the users'
//                       forms, refilled from the machine's forms for a job,
//                       never carried by a DEVMODE), the
//                       Resolution composite (XResolution, YResolution,
//                       ResolutionLookup, BitsPerPixel) and the top-level
//                       XResolution and YResolution the public fields come
//                       from.
//   DocumentSettings,   the job groups. When a job's settings are made the
//   PageSettings,       document values are copied into them (resolution,
//   JobSettings         orientation, paper, duplex, pages per sheet, scale,
//                       fitting, page order, media pool, margins, grey
//                       output and the PCL print quality into
//                       DocumentSettings; copies, collation, colour mode,
//                       source and media type, with those of the pages after
//                       the first, into JobSettings). JobSettings also holds
//                       RenderOption585 (text as graphics, in grey),
//                       AlternateTextTable and
//                       WatermarkChoice: WatermarkPages (0 every page, 1 the
//                       first, 2 none), WatermarkKind (drawn only when 0) and
//                       WatermarkName (a definition's name).
//   PrinterOptions      the printer's installed options and copy support:
//                       CollationAvailable, WholeJobCopies,
//                       DuplexUnitInstalled, PrintOnBackSide,
//                       InstalledMemory, BlackAndWhiteOnly. Stored in the
//                       printer's data, never in a DEVMODE; reconciled with
//                       the installed options before use.
//   StoredDefinitions   WatermarkList: the watermark definitions, each named
//                       by WatermarkDefinitionName. Stored in the printer's
//                       data; the model ships the factory definitions, so a
//                       DEVMODE that names one prints without the printer.
//   StoredSettings      the quick sets, stored in the printer's data.
//   SheetState          the property sheets' own state, only while one is
//                       open.
//
// Where the designs placed a key in two ways, this is the place that holds:
//
//   key                  placed in                   instead of          because
//   WatermarkPages,      JobSettings.WatermarkChoice the root            the job and the page text read them there;
//   WatermarkKind,                                                       the sheet reads and writes them there too
//   WatermarkName
//   WatermarkList        StoredDefinitions, with the an empty list       a DEVMODE names a definition, which the
//                        factory definitions                             job looks up in the printer's list
//   CollationAvailable   PrinterOptions              the configuration   installing and the device sheet keep the
//                                                    top                 printer's options there
//   Copies               root, copied into           JobSettings only    the job hook gets the document's settings,
//                        JobSettings for a job                           before a job's groups are made
//   XResolution,         the Resolution composite    the composite only  the public fields are written from the
//   YResolution          and its top-level copy                          top-level pair; a merge undid the quality
//   NupSettings,         root, copied into           the root only       the page filters read the document group;
//   ScalePercent,        DocumentSettings for a job                      the sheets write the root
//   FitToSize,
//   FitToSizeMode,
//   FitToSizePaperSize,
//   ReversePageOrder,
//   MediaPoolSelect711,
//   MarginAdjustedMedia
//   SeparateAlternatePages, root, copied into     the root only       the job reads the later pages' paper
//   AlternatePaperSource,   JobSettings for a job                     in the job group
//   AlternateMediaTypeName
//   ScaleRange           the configuration           (missing)           a missing range clamped the scale to 0
//   PclPrintQuality      root, copied into           (missing);          re-applying an unset quality changed the
//                        DocumentSettings for a job  the root only       resolution; the PCL 5e generator reads it
//                                                                        in the document group
//   RenderOption585      JobSettings                 (missing)           the job reads 585 there
//   AlternateTextTable   JobSettings                 (missing)           the job context reads it there
//   GrayscaleOutput      root, copied into           (missing)           the generators read the document group;
//                        DocumentSettings for a job,                     each model gives its generator's default;
//                        1 there on a printer whose                      a black-and-white printer cannot print
//                        options say BlackAndWhiteOnly                   the colour the document asks for
//   MeasurementUnit,     root                        (missing)           the settings pages read them from the
//   Product*Text                                                         document view
//   PrintOnBackSide      PrinterOptions, beside      the document's      whether the backs may be printed by hand is
//                        DuplexUnitInstalled; the    settings, shown     the printer's; the sheet offers both sides
//                        configuration gets a copy   only with it        when the printer has a duplex unit or lets
//                                                                        the backs be printed by hand, and a job
//                                                                        prints them by hand only without the unit
//
// The settings pages reach the keys `placeOf` answers for only through an
// accessor standing on their group (GSheetModel::settingsOf); an accessor
// standing anywhere else finds none of them. The configuration's ScaleRange,
// CopiesRange and ConfigValue339 are read through the accessors below, by
// the pages, the driver and the PCL 5e generator alike.
namespace SettingsTree {

// The groups from the root down to the one holding the key: empty for a key
// of the root itself (never looked for deeper, where the job groups keep
// their copies), none for a key these accessors do not place.
std::optional<std::span<const int32_t>> placeOf(int32_t key);

// The job group (JobSettings) anywhere in the tree; null when absent.
GAttributeComposite* jobSettings(const MPersistentObject* tree);
// The printer's options (PrinterOptions): the tree itself when it is that
// group, else the group anywhere in it.
GAttributeComposite* printerOptions(const MPersistentObject* tree);
// The printer's stored definitions (StoredDefinitions).
GAttributeComposite* storedDefinitions(const MPersistentObject* tree);

// JobSettings.WatermarkChoice; null when either is missing.
GAttributeComposite* watermarkChoice(const MPersistentObject* tree);
// The same, made with no watermark chosen when missing (JobSettings too).
GAttributeComposite* ensureWatermarkChoice(GAttributeComposite& tree);
// StoredDefinitions.WatermarkList.
GAttributeComposite* watermarkList(const MPersistentObject* tree);
// The same, made empty when missing (StoredDefinitions too).
GAttributeComposite* ensureWatermarkList(GAttributeComposite& tree);
// The definition of the list named `name` exactly; null when none is.
const GAttributeComposite* watermarkDefinition(const MPersistentObject* tree, const RWCString& name);

// PrinterOptions.CollationAvailable.
std::optional<int16_t> collationAvailable(const MPersistentObject* tree);

// The copies a document asks for: the root's, else the job group's.
std::optional<int16_t> documentCopies(const MPersistentObject* tree);

// The configuration's range of the scale in percent (ScaleRange); null when
// the model gives none, which offers no scale.
const GRangeAttribute* scaleRange(const MPersistentObject* configuration);
// The configuration's range of the copies (CopiesRange).
const GRangeAttribute* copiesRange(const MPersistentObject* configuration);
// The configuration's colour capability (ConfigValue339): 1 a colour
// printer, 0 and 2 other kinds.
std::optional<int16_t> colourCapability(const MPersistentObject* configuration);
// Whether the key is one of the configuration's that the three accessors
// above read, which the settings pages reach no other way.
bool readFromConfiguration(int32_t key);
// PrinterOptions.DuplexUnitInstalled; a printer that does not say has one.
bool duplexUnitInstalled(const MPersistentObject* tree);
// PrinterOptions.PrintOnBackSide: 0 when the backs are never printed by
// hand, else the output bin kind the turned sheets come out in (1 face down,
// 2 face up, 3 the job's own bin's kind).
int16_t backSidePrinting(const MPersistentObject* tree);
// Whether a job of the tree prints its backs by hand: it asks for both sides
// while the printer has no duplex unit installed and lets the backs be
// printed by hand. With a duplex unit the printer prints both sides itself.
bool printsBacksByHand(const MPersistentObject* tree);

}  // namespace SettingsTree
