// The trim-curve editor dialogs' field rules: numbers in the C locale and
// their ranges, the field texts and the point dialog's title.
#include "dialogs/trim_editor_dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace dialogs_trim_editor_dialogs_test {

namespace {

TEST(TrimEditorDialogs, FieldsTakeNumbersInTheirRangeOnly) {
  struct Case {
    const char* text;
    double lo, hi;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"0", kTceGridStepMin, kTceGridStepMax, false, 0},
      {"0.000001", kTceGridStepMin, kTceGridStepMax, true, 0.000001},
      {"1000000", kTceGridStepMin, kTceGridStepMax, true, 1000000},
      {"1000000.5", kTceGridStepMin, kTceGridStepMax, false, 0},
      {"200000000", -kTcePointLimit, kTcePointLimit, false, 0},
      {"-100000000", -kTcePointLimit, kTcePointLimit, true, -100000000},
      {" 2.5 ", -kTcePointLimit, kTcePointLimit, true, 2.5},
      {"+1", -kTcePointLimit, kTcePointLimit, true, 1},
      {"2,5", -kTcePointLimit, kTcePointLimit, false, 0},
      {"1e3", -kTcePointLimit, kTcePointLimit, true, 1000},
      {"nan", -kTcePointLimit, kTcePointLimit, false, 0},
      {"", -kTcePointLimit, kTcePointLimit, false, 0},
      {"3x", -kTcePointLimit, kTcePointLimit, false, 0},
  };
  for (const Case& c : cases) {
    double v = -7;
    std::string message;
    EXPECT_EQ(tce_read_real(c.text, c.lo, c.hi, &v, &message), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    } else {
      EXPECT_NE(message.find("between"), std::string::npos) << c.text;
    }
  }
  std::string message;
  double v = 0;
  tce_read_real("0", kTceGridStepMin, kTceGridStepMax, &v, &message);
  EXPECT_EQ(message, "Please enter a number between 0.000001 and 1000000.");
}

TEST(TrimEditorDialogs, FieldTextsDropTrailingZeros) {
  EXPECT_EQ(tce_field_text(0), "0.");
  EXPECT_EQ(tce_field_text(0.1f), "0.1");
  EXPECT_EQ(tce_field_text(-12.5), "-12.5");
}

TEST(TrimEditorDialogs, ThePointDialogSaysWhatItMoves) {
  EXPECT_EQ(tce_numeric_group_text(true), "Move points");
  EXPECT_EQ(tce_numeric_group_text(false), "Point coordinates");
}

}  // namespace

}  // namespace dialogs_trim_editor_dialogs_test
