// Prints, as one JSON object on standard output, what the end-to-end tests
// know of the two games' files, taken from the layouts and the file table
// themselves so that each offset and length stays in its header alone:
//   "layouts"       each record layout the tests read: its record length,
//                   the record number of item 0 where items are numbered
//                   (item k is that plus k), and the fields the tests read,
//                   each by its name with its offset, width and type (of
//                   the 1.03 layouts whose values a rule tests, every such
//                   field, for the check of the report against the files);
//   "numbering"     the counts and ranges of the game's numbering;
//   "oldGameFiles"  the 1.03 files of the file set, in slot order;
//   "copiedFiles"   the files copied byte for byte, in the order of the copies;
//   "writtenFiles"  each 2.05 file a run writes records of, with its record
//                   length and the first and last record written.
// A case that reads another field adds it to its layout's list below.
// Usage: print_layouts. Exit status 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/field.h"
#include "formats/game_numbering.h"
#include "formats/source_avoids_record.h"
#include "formats/source_bank_record.h"
#include "formats/source_ferrengi_record.h"
#include "formats/source_planet_record.h"
#include "formats/source_player_record.h"
#include "formats/source_port_record.h"
#include "formats/source_sector_record.h"
#include "formats/source_settings_record_a.h"
#include "formats/source_settings_record_b.h"
#include "formats/source_ship_record.h"
#include "formats/source_travels_record.h"
#include "formats/target_ferrengi_record.h"
#include "formats/target_planet_record.h"
#include "formats/target_port_record.h"
#include "formats/target_sector_record.h"
#include "formats/target_ship_record.h"
#include "formats/target_user_record.h"
#include "game/file_table.h"

namespace slconvert {
namespace {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string member(std::string_view key, const std::string& value) {
  return quoted(key) + ": " + value;
}

template <typename Number>
std::string member(std::string_view key, Number value) {
  return member(key, std::to_string(value));
}

std::string joined(const std::vector<std::string>& items, char open, char close) {
  std::string out(1, open);
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i == 0 ? "" : ", ") + items[i];
  }
  return out + close;
}

std::string object(const std::vector<std::string>& members) {
  return joined(members, '{', '}');
}

// Each kind of field by the type name the cases know it by.
template <typename Field>
constexpr std::string_view kTypeName{};
template <>
constexpr std::string_view kTypeName<UInt8Field> = "uint8";
template <>
constexpr std::string_view kTypeName<Int16Field> = "int16";
template <>
constexpr std::string_view kTypeName<Int32Field> = "int32";
template <>
constexpr std::string_view kTypeName<Real6Field> = "real6";
template <>
constexpr std::string_view kTypeName<Float64Field> = "float64";
template <>
constexpr std::string_view kTypeName<BlockField> = "block";

template <typename Field>
void addField(std::vector<std::string>& fields, const Field& field) {
  static_assert(!kTypeName<Field>.empty(), "a kind of field without a type name");
  fields.push_back(
      member(field.name, object({member("offset", field.offset), member("width", field.width),
                                 member("type", quoted(kTypeName<Field>))})));
}

// A list of fields (the links of a sector) gives each entry under its own
// name, "links[1]" and so on.
template <typename Field, std::size_t N>
void addField(std::vector<std::string>& fields, const std::array<Field, N>& entries) {
  for (const Field& field : entries) addField(fields, field);
}

// Whether item k of the layout is record recordNumber(0) + k for every item
// 0 to last, which the tests take it to be.
template <typename Layout>
consteval bool numbersItemsInOrder(int last) {
  for (int k = 0; k <= last; ++k) {
    if (Layout::recordNumber(k) != Layout::recordNumber(0) + k) return false;
  }
  return true;
}

static_assert(numbersItemsInOrder<SourceSectorRecord>(kSectorCount));
static_assert(numbersItemsInOrder<SourcePortRecord>(kPortCount));
static_assert(numbersItemsInOrder<SourceBankRecord>(kLastPlayerSlot));
static_assert(numbersItemsInOrder<TargetSectorRecord>(kSectorCount));
static_assert(numbersItemsInOrder<TargetPortRecord>(kPortCount));
static_assert(numbersItemsInOrder<TargetPlanetRecord>(kPlanetCount));

template <typename Layout, typename... Fields>
std::string layout(std::string_view name, const Fields&... listed) {
  std::vector<std::string> fields;
  (addField(fields, listed), ...);
  std::vector<std::string> members{member("length", Layout::kLength)};
  if constexpr (requires { Layout::recordNumber(0); }) {
    members.push_back(member("recordNumberOffset", Layout::recordNumber(0)));
  }
  members.push_back(member("fields", object(fields)));
  return member(name, object(members));
}

std::string layouts() {
  using SA = SourceSettingsRecordA;
  using SB = SourceSettingsRecordB;
  using SSector = SourceSectorRecord;
  using SPort = SourcePortRecord;
  using SPlayer = SourcePlayerRecord;
  using SShip = SourceShipRecord;
  using SPlanet = SourcePlanetRecord;
  using SFerrengi = SourceFerrengiRecord;
  using TSector = TargetSectorRecord;
  using TPort = TargetPortRecord;
  using TUser = TargetUserRecord;
  using TShip = TargetShipRecord;
  using TPlanet = TargetPlanetRecord;
  using TFerrengi = TargetFerrengiRecord;
  return object({
      layout<SSector>("SourceSectorRecord", SSector::text1, SSector::text2, SSector::links,
                      SSector::portNumber, SSector::countA, SSector::ownerB, SSector::countB,
                      SSector::ownerA, SSector::modeA, SSector::valueA),
      layout<SPort>("SourcePortRecord", SPort::text1, SPort::text2, SPort::dayStamp, SPort::levels,
                    SPort::limits, SPort::biases, SPort::groupRef, SPort::minuteStamp,
                    SPort::ownerNumber, SPort::amount),
      layout<SPlayer>("SourcePlayerRecord", SPlayer::textA, SPlayer::textB, SPlayer::partyRef,
                      SPlayer::numberA, SPlayer::numberB, SPlayer::locationCode, SPlayer::numberC,
                      SPlayer::numberD, SPlayer::numberE, SPlayer::numberF, SPlayer::numberG,
                      SPlayer::numberH, SPlayer::numberI, SPlayer::numberJ, SPlayer::inUse,
                      SPlayer::secondSector, SPlayer::numberK, SPlayer::numberL, SPlayer::amount),
      layout<SShip>("SourceShipRecord", SShip::textA, SShip::textB, SShip::shipNumberA,
                    SShip::shipNumberB, SShip::shipNumberC, SShip::shipNumberD, SShip::shipNumberE,
                    SShip::shipNumberF, SShip::shipNumberG, SShip::shipNumberH, SShip::shipNumberI,
                    SShip::shipNumberJ, SShip::shipNumberK, SShip::shipNumberL, SShip::shipNumberM,
                    SShip::shipNumberN),
      layout<SPlanet>("SourcePlanetRecord", SPlanet::text1, SPlanet::text2, SPlanet::dayStamp,
                      SPlanet::quantity1, SPlanet::quantity2, SPlanet::quantity3,
                      SPlanet::quantity4, SPlanet::quantity5, SPlanet::quantity6, SPlanet::percent1,
                      SPlanet::percent2, SPlanet::percent3, SPlanet::minuteStamp,
                      SPlanet::quantity7, SPlanet::kind, SPlanet::sector, SPlanet::dayB,
                      SPlanet::ownerNumber, SPlanet::quantity8, SPlanet::amount),
      layout<SA>("SourceSettingsRecordA", SA::playerRef, SA::value7, SA::tier1, SA::tier2,
                 SA::tier3, SA::tier4, SA::byte5, SA::byte6, SA::byte8, SA::value8, SA::value9,
                 SA::byte7, SA::amount),
      layout<SB>("SourceSettingsRecordB", SB::messageText, SB::startDay, SB::baseValue, SB::byte4,
                 SB::value1, SB::realValue, SB::byte1, SB::byte2, SB::recentDay, SB::percentValue,
                 SB::value6, SB::byte3, SB::value5, SB::value2, SB::value3, SB::value4),
      layout<SourceBankRecord>("SourceBankRecord", SourceBankRecord::balance),
      layout<SourceTravelsRecord>("SourceTravelsRecord"),
      layout<SourceAvoidsRecord>("SourceAvoidsRecord"),
      layout<SFerrengi>("SourceFerrengiRecord", SFerrengi::number1, SFerrengi::number2,
                        SFerrengi::number3, SFerrengi::number4, SFerrengi::number5),
      layout<TSector>("TargetSectorRecord", TSector::text1, TSector::text2, TSector::links,
                      TSector::portNumber, TSector::flag1, TSector::countA, TSector::ownerA,
                      TSector::countB, TSector::flag2, TSector::reserved1, TSector::ownerB,
                      TSector::modeA, TSector::reserved2),
      layout<TPort>("TargetPortRecord", TPort::classCode, TPort::level1, TPort::level2,
                    TPort::level3, TPort::limit1, TPort::limit2, TPort::limit3, TPort::sectorLinked,
                    TPort::reserved, TPort::ownerNumber),
      layout<TUser>("TargetUserRecord", TUser::travelsBlock, TUser::avoidsBlock, TUser::inUse,
                    TUser::playerNumber),
      layout<TShip>("TargetShipRecord", TShip::zeroedA, TShip::inUse, TShip::ownerNumber),
      layout<TPlanet>("TargetPlanetRecord", TPlanet::sector, TPlanet::inUse, TPlanet::extraWord),
      layout<TFerrengi>("TargetFerrengiRecord", TFerrengi::number1, TFerrengi::number2,
                        TFerrengi::number3, TFerrengi::number4, TFerrengi::number5),
  });
}

std::string numbering() {
  return object({member("sectorCount", kSectorCount), member("portCount", kPortCount),
                 member("planetCount", kPlanetCount), member("firstPlayerSlot", kFirstPlayerSlot),
                 member("lastPlayerSlot", kLastPlayerSlot), member("lowestOwner", kLowestOwner),
                 member("highestOwner", kHighestOwner)});
}

std::string oldGameFiles() {
  std::vector<std::string> names;
  for (const GameFile& file : kFileSet) {
    if (file.directory == GameDirectory::kSource) names.push_back(quoted(file.name));
  }
  return joined(names, '[', ']');
}

std::string copiedFiles() {
  std::vector<std::string> names;
  for (const std::string_view name : kCopiedFiles) names.push_back(quoted(name));
  return joined(names, '[', ']');
}

std::string written(const GameFile& file, std::int32_t first, std::int32_t last) {
  return member(file.name, object({member("recordLength", file.recordLength),
                                   member("firstRecord", first), member("lastRecord", last)}));
}

// In the order the phases write them.
std::string writtenFiles() {
  return object({
      written(gamefile::kSlCfig, 1, 1),  // the one configuration record
      written(gamefile::kSlUser, kFirstPlayerSlot, kLastPlayerSlot),
      written(gamefile::kSlShip, kFirstPlayerSlot, kLastPlayerSlot),
      written(gamefile::kSlSect, TargetSectorRecord::recordNumber(1),
              TargetSectorRecord::recordNumber(kSectorCount)),
      written(gamefile::kSlPort, TargetPortRecord::recordNumber(1),
              TargetPortRecord::recordNumber(kPortCount)),
      written(gamefile::kSlPlan, TargetPlanetRecord::recordNumber(1),
              TargetPlanetRecord::recordNumber(kPlanetCount)),
      written(gamefile::kTargetFerrengi, SourceFerrengiRecord::kFirstConverted,
              SourceFerrengiRecord::kLastConverted),
  });
}

}  // namespace
}  // namespace slconvert

int main() {
  using namespace slconvert;
  std::cout << object({member("layouts", layouts()), member("numbering", numbering()),
                       member("oldGameFiles", oldGameFiles()), member("copiedFiles", copiedFiles()),
                       member("writtenFiles", writtenFiles())})
            << "\n";
  return 0;
}
