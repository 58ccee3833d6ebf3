// The slots of a file set that hold a file, for tests that check what a layer
// or a phase leaves open.
#pragma once

#include <vector>

#include "files/file_set.h"

namespace slconvert::testing {

// The numbers of the slots that hold a file, in slot order; empty when every
// slot is free.
inline std::vector<int> openSlots(const FileSet& files) {
  std::vector<int> open;
  for (int slot = 1; slot <= FileSet::kSlotCount; ++slot) {
    if (files.isOpen(slot)) open.push_back(slot);
  }
  return open;
}

}  // namespace slconvert::testing
