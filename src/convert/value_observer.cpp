/*
 * Turns an Item into the words a report uses for it: the settings stand without a number, every
 * other kind is followed by its own.
 */
#include "convert/value_observer.h"

namespace slconvert {

std::string itemName(Item item) {
  switch (item.kind) {
    case ItemKind::kSettings:
      return "settings";
    case ItemKind::kPlayer:
      return "player " + std::to_string(item.number);
    case ItemKind::kShip:
      return "ship " + std::to_string(item.number);
    case ItemKind::kSector:
      return "sector " + std::to_string(item.number);
    case ItemKind::kPort:
      return "port " + std::to_string(item.number);
    case ItemKind::kPlanet:
      return "planet " + std::to_string(item.number);
  }
  // Reached only when kind holds none of the enumerators.
  return "item " + std::to_string(item.number);
}

}  // namespace slconvert
