// The command line's progress lines, byte for byte: one line per phase for a
// log; in place on a terminal, a line redrawn only as its count moves on by
// a twentieth of the phase, never wider than the terminal is at that moment.
#include "control/progress_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/colour.h"
#include "support/captured_stream.h"

namespace slconvert {
namespace {

using testing::CapturedStream;
using testing::linesOf;

// A phase as the conversion's phases report theirs: its steps counted as each
// begins, or (the settings) as each is done.
struct Phase {
  const char* heading;
  std::int32_t steps;
  bool countsDone;
};

// The six phases of a conversion.
const std::vector<Phase> kConversion = {
    {"Setting Configurations", 32, true},   {"Moving Player and Ship Records", 150, false},
    {"Moving Sector Records", 1000, false}, {"Moving Port Records", 400, false},
    {"Moving Planet Records", 150, false},  {"Moving Miscellaneous Records", 40, false},
};

void runPhase(ProgressLines& lines, const Phase& phase) {
  lines.phaseBegun({.heading = phase.heading,
                    .headingColour = colour::kGreen,
                    .steps = phase.steps,
                    .stepsPerDot = 1});
  for (std::int32_t i = 0; i < phase.steps; ++i) {
    if (phase.countsDone) {
      lines.stepDone();
    } else {
      lines.stepBegins();
    }
  }
  lines.phaseEnded();
}

// The drawings of one line in place: the texts after each carriage return,
// up to the line end.
std::vector<std::string> drawingsOf(const std::string& line) {
  std::vector<std::string> drawings;
  std::size_t at = 0;
  while ((at = line.find('\r', at)) != std::string::npos) {
    const std::size_t end = line.find('\r', at + 1);
    drawings.push_back(line.substr(at + 1, end == std::string::npos ? end : end - at - 1));
    at = at + 1;
  }
  return drawings;
}

// The count a drawing shows, "612/1000" as 612.
std::int32_t countShown(const std::string& drawing) {
  const std::size_t slash = drawing.rfind('/');
  const std::size_t space = drawing.rfind(' ', slash);
  return std::stoi(drawing.substr(space + 1, slash - space - 1));
}

TEST(ProgressLinesTest, WithoutATerminalEachPhaseIsOneLineAsItEnds) {
  CapturedStream err;
  ProgressLines lines(err.get(), false);
  for (const Phase& phase : kConversion) runPhase(lines, phase);
  EXPECT_EQ(err.text(),
            "Setting Configurations  32/32\n"
            "Moving Player and Ship Records  150/150\n"
            "Moving Sector Records  1000/1000\n"
            "Moving Port Records  400/400\n"
            "Moving Planet Records  150/150\n"
            "Moving Miscellaneous Records  40/40\n");
}

// The largest conversion draws each of its lines at most kRedraws + 1 times,
// from 0 to every step done, each drawing showing more than the one before.
TEST(ProgressLinesTest, OnATerminalALineIsRedrawnOnlyAsItsCountMovesOnVisibly) {
  CapturedStream err;
  ProgressLines lines(err.get(), true);
  for (const Phase& phase : kConversion) runPhase(lines, phase);
  const std::string shown = err.text();
  EXPECT_LT(shown.size(), 5000U);

  ASSERT_FALSE(shown.empty());
  ASSERT_EQ(shown.back(), '\n') << "the last line left open";
  const std::vector<std::string> phaseLines = linesOf(shown);
  ASSERT_EQ(phaseLines.size(), kConversion.size()) << shown;
  for (std::size_t p = 0; p < kConversion.size(); ++p) {
    const Phase& phase = kConversion[p];
    const std::vector<std::string> drawings = drawingsOf(phaseLines[p]);
    ASSERT_FALSE(drawings.empty()) << phase.heading;
    EXPECT_LE(drawings.size(), static_cast<std::size_t>(ProgressLines::kRedraws) + 1)
        << phase.heading;
    EXPECT_EQ(drawings.front(), progressLine(phase.heading, 0, phase.steps));
    EXPECT_EQ(drawings.back(), progressLine(phase.heading, phase.steps, phase.steps));
    // Each drawing has moved on by at least a twentieth since the one before.
    for (std::size_t i = 1; i < drawings.size(); ++i) {
      const std::int32_t before = countShown(drawings[i - 1]);
      const std::int32_t now = countShown(drawings[i]);
      EXPECT_EQ(drawings[i], progressLine(phase.heading, now, phase.steps));
      EXPECT_GT(now * ProgressLines::kRedraws / phase.steps,
                before * ProgressLines::kRedraws / phase.steps)
          << drawings[i - 1] << " then " << drawings[i];
    }
  }
  // The sector line, whose twentieths are 50 records each.
  EXPECT_NE(shown.find("\rMoving Sector Records  600/1000\rMoving Sector Records  650/1000\r"),
            std::string::npos)
      << shown;
}

TEST(ProgressLinesTest, ALineIsCutToTheTerminalsWidth) {
  struct Case {
    int columns;
    std::int32_t done;
    std::string fitted;
  };
  // "Moving Player and Ship Records  75/150" is 38 characters.
  const std::vector<Case> cases = {
      {0, 75, "Moving Player and Ship Records  75/150"},  // unknown: as it is
      {-1, 75, "Moving Player and Ship Records  75/150"},
      {80, 75, "Moving Player and Ship Records  75/150"},
      {39, 75, "Moving Player and Ship Records  75/150"},  // the last column stays free
      {38, 75, "Moving Player and Ship Rec...  75/150"},
      {30, 75, "Moving Player and ...  75/150"},
      {13, 75, "M...  75/150"},
      {12, 75, "Moving Play"},  // no room for a heading beside the count
      {2, 75, "M"},
      {1, 75, ""},
  };
  for (const Case& c : cases) {
    const std::string fitted = fittedLine("Moving Player and Ship Records", c.done, 150, c.columns);
    EXPECT_EQ(fitted, c.fitted) << c.columns;
    if (c.columns > 0) {
      EXPECT_LT(fitted.size(), static_cast<std::size_t>(c.columns));
    }
  }
}

// The width is read at each drawing, and only then: a terminal made narrower
// in the middle of a phase gets lines of its new width from the next drawing
// on.
TEST(ProgressLinesTest, FollowsTheTerminalsWidthAsItChanges) {
  CapturedStream err;
  int columns = 80;
  int asked = 0;
  ProgressLines lines(err.get(), true, [&] {
    ++asked;
    return columns;
  });
  const Phase& sectors = kConversion[2];
  lines.phaseBegun({.heading = sectors.heading,
                    .headingColour = colour::kRed,
                    .steps = sectors.steps,
                    .stepsPerDot = 10});
  for (int i = 0; i < 500; ++i) lines.stepBegins();
  columns = 20;
  for (int i = 500; i < sectors.steps; ++i) lines.stepBegins();
  lines.phaseEnded();
  const std::string shown = err.text();

  const std::vector<std::string> drawings = drawingsOf(linesOf(shown).at(0));
  ASSERT_GE(drawings.size(), 3U);
  EXPECT_LE(asked, static_cast<int>(drawings.size()) + 1) << "the width asked at every step";
  EXPECT_NE(shown.find("\rMoving Sector Records  450/1000\rMoving...  500/1000\r"),
            std::string::npos)
      << shown;
  for (const std::string& drawing : drawings) {
    if (countShown(drawing) >= 500) {
      EXPECT_EQ(drawing.size(), 19U) << drawing;
    }
  }
  EXPECT_EQ(drawings.back(), "Movin...  1000/1000");
}

TEST(ProgressLinesTest, AFailureInTheMiddleOfAPhaseEndsItsLine) {
  CapturedStream err;
  ProgressLines lines(err.get(), true);
  lines.phaseBegun({.heading = "Moving Port Records",
                    .headingColour = colour::kMagenta,
                    .steps = 400,
                    .stepsPerDot = 5});
  for (int i = 0; i < 30; ++i) lines.stepBegins();
  lines.finishLine();
  lines.finishLine();  // once only
  EXPECT_EQ(err.text(), "\rMoving Port Records  0/400\rMoving Port Records  20/400\n");
}

}  // namespace
}  // namespace slconvert
