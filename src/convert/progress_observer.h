// The seam through which a conversion run tells how far its phases have come,
// for a display other than the console's headings and dots (which are
// printed whether or not anyone observes).
//
// A run has no progress observer unless one is set in its state.
#pragma once

#include <cstdint>
#include <string_view>

namespace slconvert {

// Learns of each phase as it begins, advances and ends, in the order the
// phases run.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  // A phase begins: its heading and the number of steps it counts (its
  // records, or the settings of the settings phase).
  virtual void phaseBegun(std::string_view heading, std::int32_t steps) = 0;
  // So many steps of the phase are done, 0 to its steps, never fewer than
  // told before.
  virtual void stepsDone(std::int32_t done) = 0;
  // The phase has ended with every step done.
  virtual void phaseEnded() = 0;
};

}  // namespace slconvert
