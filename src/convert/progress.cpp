#include "convert/progress.h"

namespace slconvert {

void printPhaseHeading(Console& console, int headingColour, std::string_view heading) {
  console.setColour(headingColour, colour::kBlack);
  console.printLine(heading);
  console.setColour(colour::kWhite, colour::kBlack);
}

void printPhaseEnd(Console& console) {
  console.printLine("");
  console.printLine("");
}

void DotCounter::tick(Console& console) {
  if (++count_ == every_) {
    console.print(".");
    count_ = 0;
  }
}

}  // namespace slconvert
