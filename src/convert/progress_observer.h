// The one channel through which the phases of a conversion tell how far they
// have come: each phase begins with how it shows (its heading, the heading's
// colour, its steps and how many steps a progress dot stands for), takes its
// steps, and ends. The phases draw nothing themselves; what their progress
// looks like, a screen of headings and dots or a line per phase, is the
// observer's.
//
// A run has no progress observer unless one is set in its state.
#pragma once

#include <cstdint>
#include <string_view>

namespace slconvert {

// How a phase shows its progress.
struct PhaseShown {
  std::string_view heading;  // e.g. "Moving Sector Records"
  int headingColour;         // one of the 16 text colours (base/colour.h)
  std::int32_t steps;        // its records, or the settings of the settings phase
  std::int32_t stepsPerDot;  // a progress dot for every so many steps
  // True for the phase that opens the progress display: the dialog's last
  // screen gives way to it.
  bool opensTheDisplay = false;
  // A line shown on its own after the phase's end, before the work that
  // follows it in the same phase (the byte copies); empty for none.
  std::string_view closingLine = {};
};

// Learns of each phase as it begins, advances and ends, in the order the
// phases run. A phase counts its steps one way only: each as it begins
// (before its record is read), or each once it is done.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  // A phase begins; shown is valid only during the call.
  virtual void phaseBegun(const PhaseShown& shown) = 0;
  // A step begins: the steps before it are done.
  virtual void stepBegins() = 0;
  // A step is done, in a phase whose dot follows its step (a dot after
  // each converted setting).
  virtual void stepDone() = 0;
  // The phase has ended with every step done.
  virtual void phaseEnded() = 0;
};

}  // namespace slconvert
