// The toolbox's readers and writers of the status queries' result records,
// checked against the records' byte layout written out here by hand.
#include "toolbox/app/StatusRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The range is half open, so calls that share a bound, such as 0 to 8 and 8 to 40, tile the record
// without gap or overlap. The bounds aren't checked: to must not be below from, where the size
// would wrap, nor above N.
template <size_t N>
void fill(status_records::Record<N>& record, size_t from, size_t to, char byte)
{
    std::memset(record.data() + from, byte, to - from);
}

TEST(StatusRecordsTest, TextsThatFillTheirFieldsStopAtTheFieldsEnd)
{
    // Every byte of the record set, so a reader that runs past its field
    // picks up the next one's. The firmware version and the board text used
    // to be read as 68 bytes, taking the hardware value and the tail along.
    status_records::HardwareInfo identity {};
    fill(identity, 0, 8, '#');
    fill(identity, 8, 40, 'S');
    fill(identity, 40, 104, 'M');
    fill(identity, 104, 168, 'F');
    fill(identity, 168, 172, '7');
    fill(identity, 172, 236, 'B');
    fill(identity, 236, 240, 'T');
    EXPECT_EQ(status_records::SerialNumber(identity), std::string(32, 'S'));
    EXPECT_EQ(status_records::PrintModel(identity), std::string(64, 'M'));
    EXPECT_EQ(status_records::FirmwareVersion(identity), std::string(64, 'F'));
    EXPECT_EQ(status_records::BoardId(identity), std::string(64, 'B'));

    // The job text ends at byte 116 and the '#' bytes behind it would show up in a reader that
    // went further.
    status_records::PrintEngineInfo engine {};
    fill(engine, 0, 12, '#');
    fill(engine, 12, 76, 'K');
    fill(engine, 76, 116, 'J');
    fill(engine, 116, 200, '#');
    EXPECT_EQ(status_records::BlockMessage(engine), std::string(64, 'K'));
    EXPECT_EQ(status_records::CurrentJob(engine), std::string(40, 'J'));

    status_records::SupplyInfo supplies {};
    fill(supplies, 0, 168, '#');
    // The part numbers lie end to end, 32 bytes each, starting at 14, 46, 78 and 110 and ending at
    // 142. No zero byte parts them, so a letter for each cartridge shows both a wrong index and an
    // overrun.
    for (size_t cartridge = 0; cartridge < 4; ++cartridge)
        fill(supplies, 14 + 32 * cartridge, 46 + 32 * cartridge, static_cast<char>('a' + cartridge));
    for (int cartridge = 0; cartridge < 4; ++cartridge)
        EXPECT_EQ(status_records::PartNumber(supplies, cartridge), std::string(32, static_cast<char>('a' + cartridge)));

    status_records::DeviceIdInfo deviceId {};
    fill(deviceId, 0, 262, '#');
    // Byte 0 and the bytes from 257 on keep their '#', which leaves exactly 256 bytes of text
    // between two guards.
    fill(deviceId, 1, 257, 'D');
    EXPECT_EQ(status_records::DeviceId(deviceId), std::string(256, 'D'));
}

TEST(StatusRecordsTest, NumbersAreReadAtTheirPlaces)
{
    status_records::SupplyInfo supplies {};
    // Sources take one byte per cartridge from offset 10.
    supplies[10 + 3] = 13;
    // Days start at 142, months at 150 and years at 158, two bytes per cartridge, so cartridge 1
    // lies 2 bytes in.
    supplies[142 + 2] = 24;
    supplies[150 + 2] = 12;
    // The low byte comes first: 0xD4 and 0x07 make 0x07D4, which is 2004.
    supplies[158 + 2] = 0xD4;
    supplies[158 + 3] = 0x07;
    EXPECT_EQ(status_records::Source(supplies, 3), 13);
    EXPECT_EQ(status_records::ExpiryDay(supplies, 1), 24);
    EXPECT_EQ(status_records::ExpiryMonth(supplies, 1), 12);
    EXPECT_EQ(status_records::ExpiryYear(supplies, 1), 2004);

    status_records::PrintHeadInfo heads {};
    // Head 3 has its state at 2 + 2 * 3 = 8. Head 2, at 6, must still read as zero.
    heads[2 + 2 * 3] = 6;
    EXPECT_EQ(status_records::HeadState(heads, 3), 6);
    EXPECT_EQ(status_records::HeadState(heads, 2), 0);

    status_records::TrayMediaInfo tray {};
    tray[8] = 0x07;
    tray[11] = 0x80;
    EXPECT_EQ(status_records::TrayValidFields(tray), 0x80000007u);

    status_records::PrintEngineInfo engine {};
    // FE FF FF FF is -2 only when all four bytes are read as a signed number, low byte first.
    std::memset(engine.data() + 4, 0xFF, 4);
    engine[4] = 0xFE;
    engine[10] = 1;
    EXPECT_EQ(status_records::PageCount(engine), -2);
    EXPECT_TRUE(status_records::IsBusy(engine));

    status_records::SupplyLevels levels {};
    std::memset(levels.data() + 4, 0xFF, 2);
    EXPECT_EQ(status_records::SupplyLevel(levels, 1), -1);

    status_records::StatusWords words {};
    words[4] = 0x5;
    words[12] = 0x34;
    words[13] = 0x12;
    EXPECT_EQ(status_records::ValidFields(words), 5u);
    EXPECT_EQ(status_records::StatusWord(words, 1), 0x1234u);
}

TEST(StatusRecordsTest, ThePenRecordIsWrittenAsQuery143AnswersIt)
{
    status_records::OnePenPrinterInfo pen {};
    status_records::SetBatteryLevel(pen, 0x55);
    status_records::SetPowerMode(pen, 0x12);
    status_records::SetPenLetter(pen, 'C');
    // Comparing whole records also catches a setter that writes outside its own field.
    status_records::OnePenPrinterInfo expected {};
    expected[4] = 0x55;
    expected[8] = 0x12;
    expected[12] = 'C';
    EXPECT_EQ(pen, expected);
    EXPECT_EQ(status_records::BatteryLevel(pen), 0x55);
    EXPECT_EQ(status_records::PowerMode(pen), 0x12u);
    EXPECT_EQ(status_records::PenLetter(pen), 'C');
}

}  // namespace
