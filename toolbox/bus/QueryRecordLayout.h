#pragma once
#include <cstddef>
#include <cstdint>

// Where the fields of the status queries' result records lie: byte offsets
// from the record's start, little-endian numbers, texts terminated inside
// their fields unless they fill them. Byte 0 and the tail byte hold the
// query record's tags and are never written by the status engine. The
// engine writes through these names, the query table takes its sizes from
// them and every reader (the toolbox, the debug window) reads through them.
namespace query_layout {

// One field, or a run of fields one step apart (the four supplies, pens or
// heads of a record); a text field has its size.
struct Field {
    uint16_t offset;
    uint16_t step = 0;
    uint16_t size = 0;

    // The offset of element i of a run.
    constexpr size_t At(size_t i) const { return offset + i * step; }
};

// Runs of fields hold one element per supply, pen or head.
inline constexpr size_t kRunLength = 4;

// Query 101.
namespace SupplyInfo {
inline constexpr uint32_t kSize = 168;
inline constexpr Field NearExp {2, 2};  // int16: 1 when the expiry date lies 1 to 10 days ahead
inline constexpr Field Source {10, 1};  // byte: the supply's picture kind
inline constexpr Field PartNum {14, 32, 32};
inline constexpr Field ExpDay {142, 2};    // uint16
inline constexpr Field ExpMonth {150, 2};  // uint16, 1 to 12
inline constexpr Field ExpYear {158, 2};   // uint16
}  // namespace SupplyInfo

// Query 102.
namespace SupplyInfo2 {
inline constexpr uint32_t kSize = 16;
inline constexpr Field Level {1, 1};       // byte
inline constexpr Field NearExpiry {6, 2};  // int16, as SupplyInfo::NearExp
}  // namespace SupplyInfo2

// Query 103.
namespace PrintHeadInfo {
inline constexpr uint32_t kSize = 12;
inline constexpr Field IsWarningOrFailed {2, 2};  // uint16: the head's state
}  // namespace PrintHeadInfo

// Query 104.
namespace DVCInfo {
inline constexpr uint32_t kSize = 24;
inline constexpr Field PenDropVolumes {4, 4};  // int32, -1 until read
}  // namespace DVCInfo

// Queries 105 to 108.
namespace LegacyMediaInfo {
inline constexpr uint32_t kSize = 16;
inline constexpr Field Values {4, 2};  // int16
inline constexpr Field Flag {12};      // int16
}  // namespace LegacyMediaInfo

// Queries 109 to 114: 109 reads every field, each other query one field.
namespace HardwareInfo {
inline constexpr uint32_t kSize = 240;
inline constexpr Field ValidFields {4};  // uint32: the bits below of the fields read
inline constexpr Field SerialNumber {8, 0, 32};
inline constexpr Field PrintModel {40, 0, 64};
inline constexpr Field FirmwareVersion {104, 0, 64};
inline constexpr Field HardwareValue {168};  // int32
inline constexpr Field Bod {172, 0, 64};     // the board text
inline constexpr uint32_t kSerialNumberRead = 0x1, kPrintModelRead = 0x2, kFirmwareVersionRead = 0x4,
                          kHardwareValueRead = 0x8, kBodRead = 0x10;
}  // namespace HardwareInfo

// Queries 115, 130 and 131.
namespace PrintJobInfo {
inline constexpr uint32_t kSize = 8;
inline constexpr Field PagePosition {2};  // int16
inline constexpr Field CurrentPDL {4};    // int16
}  // namespace PrintJobInfo

// Queries 116 to 122 and 133: 116 reads every field.
namespace PrintEngineInfo {
inline constexpr uint32_t kSize = 200;
inline constexpr Field PageCount {4};  // int32
inline constexpr Field IsReady {8};    // int16
inline constexpr Field IsBusy {10};    // int16
inline constexpr Field BlockMessage {12, 0, 64};
inline constexpr Field CurrentJob {76, 0, 40};
inline constexpr Field PreviousJob {116, 0, 40};
inline constexpr Field LastJob {156, 0, 40};
}  // namespace PrintEngineInfo

// Queries 123, 124 and 132.
namespace PSInfo {
inline constexpr uint32_t kSize = 32;
inline constexpr Field PSMemory {4};  // int32
inline constexpr Field PSDateCode {8, 0, 23};
}  // namespace PSInfo

// Query 125: sixteen blocks of 64 bytes, without tags.
namespace NVRAMInfo {
inline constexpr uint32_t kSize = 1024;
inline constexpr Field Block {0, 64, 64};
inline constexpr int kBlockCount = 16;
}  // namespace NVRAMInfo

// Query 126.
namespace RequiredMediaInfo {
inline constexpr uint32_t kSize = 8;
inline constexpr Field MediaSize {2};  // int16
inline constexpr Field MediaType {4};  // int16
}  // namespace RequiredMediaInfo

// Queries 127 (Tray2MediaInfo) and 128 (Tray3MediaInfo). Query 128 sets
// only kIsTrayEmpty.
namespace TrayMediaInfo {
inline constexpr uint32_t kSize = 16;
inline constexpr Field MediaSize {2};    // int16
inline constexpr Field MediaType {4};    // int16
inline constexpr Field ValidFields {8};  // uint32, the bits below
// kTrayRead: the tray's state was read; kTrayClear comes with it when the
// state's bit of weight 2 is clear.
inline constexpr uint32_t kTrayRead = 0x1, kTrayClear = 0x2, kIsTrayEmpty = 0x4, kMediaTypeRead = 0x8,
                          kMediaSizeRead = 0x10;
}  // namespace TrayMediaInfo

// Query 129.
namespace LCDPanelInfo {
inline constexpr uint32_t kSize = 42;
inline constexpr Field Line1 {1, 0, 20};
inline constexpr Field Line2 {21, 0, 20};
}  // namespace LCDPanelInfo

// Query 134: the printed-pages value v split in two.
namespace PagesPrintedInfo {
inline constexpr uint32_t kSize = 8;
inline constexpr Field Sixteens {2};   // int16, v shifted right by 4
inline constexpr Field Remainder {4};  // int16, v AND 15
}  // namespace PagesPrintedInfo

// Query 135, without tags: the job state as two flags.
namespace JobInfoState {
inline constexpr uint32_t kSize = 4;
inline constexpr Field StateIsTen {0};    // int16, 1 when the state is 10
inline constexpr Field StateIsThree {2};  // int16, 1 when the state is 3
}  // namespace JobInfoState

// Query 136.
namespace DeviceIdInfo {
inline constexpr uint32_t kSize = 262;
inline constexpr Field DeviceId {1, 0, 256};  // then a zero byte
inline constexpr Field Length {258};          // uint16, the text's length
}  // namespace DeviceIdInfo

// Query 137: two levels.
namespace SupplyLevels {
inline constexpr uint32_t kSize = 8;
inline constexpr Field Level {2, 2};  // int16
}  // namespace SupplyLevels

// Queries 138 and 145.
namespace NvramBlocks {
inline constexpr uint32_t kSize = 514;
inline constexpr Field FirstBlock {1, 0, 256};
inline constexpr Field SecondBlock {257, 0, 256};
}  // namespace NvramBlocks

// Queries 139 and 140.
namespace ObjectText16 {
inline constexpr uint32_t kSize = 18;
inline constexpr Field Text {1, 0, 16};
}  // namespace ObjectText16

// Query 143.
namespace OnePenPrinterInfo {
inline constexpr uint32_t kSize = 24;
inline constexpr Field BatteryLevel {4};  // int32
inline constexpr Field PowerMode {8};     // uint32
inline constexpr Field PenType {12, 0, 8};
}  // namespace OnePenPrinterInfo

// Query 144: three status words, each with its bit in ValidFields.
namespace StatusWords {
inline constexpr uint32_t kSize = 24;
inline constexpr Field ValidFields {4};  // uint32, bit i for word i
inline constexpr Field Word {8, 4};      // int32
inline constexpr int kWordCount = 3;
}  // namespace StatusWords

}  // namespace query_layout
