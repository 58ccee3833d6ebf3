// The seam through which a conversion run tells what its value rules did:
// for every rule applied to a 1.03 value, the 2.05 record and field it went
// into, the 1.03 record it was read from, the value read, the value written,
// the rule and whether the rule repaired the value.
//
// A run has no observer unless one is set in its state; the conversion then
// reports nothing and builds no report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "encoding/bytes.h"

namespace slconvert {

// The kinds of the game's objects that the 2.05 records hold.
enum class ItemKind { kSettings, kPlayer, kShip, kSector, kPort, kPlanet };

// The game's object a 2.05 record holds: the settings, or the player, ship,
// sector, port or planet of a number (0 for the settings).
struct Item {
  ItemKind kind;
  int number;
};

// The item as the report names it: "settings", "player 17", "sector 7".
std::string itemName(Item item);

// The 2.05 record a value goes into: its file, its record number in that
// file, and the item it holds.
struct RecordPlace {
  std::string_view file;
  std::int32_t record;
  Item item;
};

// The 1.03 record a value is read from: its file, as the game names it
// ("GALABANK.DAT"), and its record number in that file, counted from 1.
struct SourceRecord {
  std::string_view file;
  std::int32_t record;
};

// A value as a rule read or wrote it: a whole number, an amount as decoded
// from its stored Real6, or the block of a counted string (the length byte,
// then every character byte).
using RuleValue = std::variant<std::int32_t, double, ConstBytes>;

// What one rule did to one value.
struct ValueReport {
  RecordPlace place;
  SourceRecord from;       // the 1.03 record the value was read from
  std::string_view field;  // the target field's name in its layout
  RuleValue read;          // the 1.03 value as stored
  RuleValue written;       // the value stored in the 2.05 field
  std::string rule;        // the range or default that applied
  bool repaired;           // the rule's test clamped or replaced the value
  // The rule can repair a value of the field, here or in another record:
  // every rule but a flag's, which takes every value as legal.
  bool repairable = true;
};

// Learns of every rule a run applies, in the order the phases apply them.
class ValueObserver {
 public:
  virtual ~ValueObserver() = default;
  // Called once for each rule applied. The text blocks in the report are
  // views of the run's record buffers, valid only during the call; the file
  // names of both games and the field names are constants of the file table
  // and the record layouts, valid for the whole program.
  virtual void valueConverted(const ValueReport& report) = 0;
};

}  // namespace slconvert
