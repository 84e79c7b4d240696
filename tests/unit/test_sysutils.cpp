/*
 * Checks month arithmetic and date decoding at the edges of the years 1 to 9999. IncMonth shortens
 * the day to fit the new month, keeps the time of day and raises when the result leaves that
 * range. DecodeDate and DayOfWeek answer such dates with zeros, and FormatDateTime with empty
 * names, without raising.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "SysUtils.h"

using namespace System::Sysutils;
using System::Word;

TEST(SysUtils, IncMonthKeepsDayTimeAndRange) {
  const struct {
    int y, m, d, months;
    int ey, em, ed;
  } cases[] = {
      {2020, 1, 31, 1, 2020, 2, 29},    {2020, 3, 15, -3, 2019, 12, 15},
      {2020, 3, 15, -15, 2018, 12, 15}, {2020, 12, 31, 14, 2022, 2, 28},
      {1, 2, 1, -1, 1, 1, 1},           {9999, 11, 30, 1, 9999, 12, 30},
  };
  for (const auto& c : cases) {
    const double from = EncodeDate(c.y, c.m, c.d) + 0.75;
    EXPECT_DOUBLE_EQ(IncMonth(from, c.months), EncodeDate(c.ey, c.em, c.ed) + 0.75)
        << c.y << "-" << c.m << "-" << c.d << " by " << c.months;
  }
  // Before 1899 the time of day stays the same as well.
  EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(1800, 1, 10) - 0.25, 1), EncodeDate(1800, 2, 10) - 0.25);
}

TEST(SysUtils, IncMonthOutOfRangeRaises) {
  // Leaving the years 1..9999 raises rather than returning the unchanged date.
  EXPECT_THROW(IncMonth(EncodeDate(1, 1, 15), -1), EConvertError);
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
  // The extreme month counts would overflow a plain int sum.
  EXPECT_THROW(IncMonth(EncodeDate(2000, 1, 31), INT_MAX), EConvertError);
  EXPECT_THROW(IncMonth(EncodeDate(2000, 1, 31), INT_MIN), EConvertError);
  EXPECT_THROW(IncMonth(1e300, 1), EConvertError);
}

TEST(SysUtils, DecodeDateOutsideTheCalendarGivesZeros) {
  // 2958466 is the day after 31.12.9999 and -693594 the day before 1.1.0001.
  for (double dt : {1e300, -1e300, 2958466.0, -693594.0, std::nan("")}) {
    Word y = 1, m = 1, d = 1;
    DecodeDate(dt, y, m, d);
    EXPECT_EQ(y, 0) << dt;
    EXPECT_EQ(m, 0) << dt;
    EXPECT_EQ(d, 0) << dt;
    EXPECT_NO_THROW(FormatDateTime(u"dd mmm mmmm yyyy", dt));
    EXPECT_EQ(DayOfWeek(dt), 0) << dt;
    // The blank is the one between the two empty names.
    EXPECT_EQ(FormatDateTime(u"ddd dddd", dt), u" ") << dt;
  }
  Word y, m, d;
  DecodeDate(EncodeDate(9999, 12, 31) + 0.5, y, m, d);
  EXPECT_EQ(y, 9999);
  // Below zero the fraction still counts as time of day, so this is noon of the first day.
  DecodeDate(EncodeDate(1, 1, 1) - 0.5, y, m, d);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
}
