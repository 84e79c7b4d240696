/*
 * Checks a growable array template and the assertion report that its guarded access ends in. The
 * array tests follow capacity, storage address and content through adding, reserving, copying and
 * clearing. An index out of range opens a message box that asks whether to throw: No lets the
 * caller go on, Yes raises UTL::XAssert. Tests of that path install a scripted UI first and set
 * its answer before the failing call, since the box is answered during the call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "UTL_Assert.h"
#include "UTL_SimpleVector.h"
#include "UiDriver.h"

namespace {
// Heading of the reports, written out here so that the expected texts don't depend on the table
// under test. MessageTable checks that both agree.
const char kRow0[] =
    "Ein interner Fehler ist aufgetreten.\nBitte wenden Sie sich an den Hersteller.\n";
}

TEST(SimpleVector, GrowsByFixedStep) {
  UTL::GSimpleVector<int> v;
  EXPECT_EQ(v.Capacity(), 0u);
  EXPECT_EQ(v.Begin(), nullptr);
  // The adds are running totals. The array grows by 16 only when an item no longer fits: 16 items
  // still have capacity 16, the 17th makes it 32.
  const struct {
    int adds;
    unsigned capacity;
  } steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}};
  int added = 0;
  for (const auto& s : steps) {
    while (added < s.adds) v.Add(added++);
    EXPECT_EQ(v.Capacity(), s.capacity) << s.adds << " items";
  }
  ASSERT_EQ(v.Count(), 33u);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(v[static_cast<unsigned>(i)], i);

  // Starts with room for one and a step of 16. The second item gives 1 + 16 = 17, so capacity is
  // not rounded to a multiple of the step.
  UTL::GSimpleVector<int> one(1, 16);
  one.Add(7);
  EXPECT_EQ(one.Capacity(), 1u);
  one.Add(8);
  EXPECT_EQ(one.Capacity(), 17u);
  EXPECT_EQ(one[0], 7);
  EXPECT_EQ(one[1], 8);
}

TEST(SimpleVector, ReserveNeverShrinks) {
  UTL::GSimpleVector<double> v(20, 16);
  v.Add(1.5);
  // Kept to notice a reallocation: requests up to the present capacity must leave the array where
  // it is.
  const double* items = v.Begin();
  for (unsigned n : {0u, 5u, 20u}) {
    v.Reserve(n);
    EXPECT_EQ(v.Capacity(), 20u) << n;
    EXPECT_EQ(v.Begin(), items) << n;  // no new array
  }
  // Reserve allocates exactly what is asked, 21, and not a further step, which would give 36.
  v.Reserve(21);
  EXPECT_EQ(v.Capacity(), 21u);
  EXPECT_EQ(v.Count(), 1u);
  EXPECT_EQ(v[0], 1.5);

  v.Clear();  // emptying keeps the array
  EXPECT_EQ(v.Count(), 0u);
  EXPECT_EQ(v.Capacity(), 21u);
}

TEST(SimpleVector, CopiesAreDeep) {
  const UTL::GSimpleVector<int> empty;
  const UTL::GSimpleVector<int> emptyCopy(empty);
  EXPECT_EQ(emptyCopy.Begin(), nullptr);
  EXPECT_EQ(emptyCopy.Capacity(), 0u);

  UTL::GSimpleVector<int> v(4, 8);
  v.Add(1);
  v.Add(2);
  UTL::GSimpleVector<int> c(v);
  EXPECT_NE(c.Begin(), v.Begin());
  // The copy takes over capacity and step, not just the two items in use.
  EXPECT_EQ(c.Capacity(), 4u);
  EXPECT_EQ(c.GrowStep(), 8);
  ASSERT_EQ(c.Count(), 2u);
  c[0] = 10;
  EXPECT_EQ(v[0], 1);

  UTL::GSimpleVector<int> assigned;
  // Gives the target an item and an array of its own, so the assignment has to replace both.
  assigned.Add(99);
  assigned = v;
  EXPECT_EQ(assigned.Capacity(), 4u);
  ASSERT_EQ(assigned.Count(), 2u);
  EXPECT_EQ(assigned[1], 2);
  // Assigning an empty vector gives up the array, unlike Clear, which keeps it.
  assigned = empty;
  EXPECT_EQ(assigned.Begin(), nullptr);
  EXPECT_EQ(assigned.Count(), 0u);
}

TEST(SimpleVector, GuardedAccessReportsAndStaysInBounds) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  UTL::GSimpleVector<int> v;
  for (int i = 0; i < 3; ++i) v.Add(i + 1);

  EXPECT_EQ(v.At(2, "vec.cpp", 5), 3);
  EXPECT_TRUE(ui.boxes.empty());

  ui.defaultAnswer = Platform::IDNO;
  // Index -1 and the count itself, which is still inside the array's capacity.
  for (int index : {-1, 3}) {
    // After No, At still returns a reference that can be written to. Index 3 is the harder case:
    // it lies within the capacity of 16 but past the last item.
    int& item = v.At(index, "..\\BTL\\UTL_SimpleVector.h", 77);
    item = 42;  // must not land in the array or outside it
  }
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text,
            UnicodeString(kRow0) + u"SimpleVector out of range. Index = -1, Size = 3\n" +
                u"..\\BTL\\UTL_SimpleVector.h\nLine 77\n\n Throw Assertion ?");
  // Pos counts from 1, so 0 means not found.
  EXPECT_NE(ui.boxes[1].text.Pos(u"Index = 3, Size = 3\n"), 0);
  EXPECT_EQ(v.Count(), 3u);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);

  ui.Answer(Platform::IDYES);
  EXPECT_THROW(v.At(-1, "vec.cpp", 9), UTL::XAssert);
}

TEST(Assertion, ReportTextAndDecision) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  ui.Answer(Platform::IDNO);
  AssertionFailed("", "..\\BTL\\Unit", 12);  // declined: returns
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The heading already ends with a line break, so the empty message leaves a blank line before
  // the file name.
  const UnicodeString report = UnicodeString(kRow0) + u"\n..\\BTL\\Unit\nLine 12";
  EXPECT_EQ(ui.boxes[0].text, report + u"\n\n Throw Assertion ?");
  EXPECT_EQ(ui.boxes[0].caption, u"Internal error");
  EXPECT_EQ(ui.boxes[0].flags, static_cast<unsigned>(Platform::MB_YESNO));  // no icon

  ui.Answer(Platform::IDYES);
  try {
    AssertionFailed("", "..\\BTL\\Unit", 12);
    FAIL() << "Yes must throw";
  } catch (const UTL::XAssert& e) {
    // The exception carries the report without the question that the box adds.
    EXPECT_EQ(UnicodeString(e.GetText()), report);
    EXPECT_EQ(e.Message, report);
    EXPECT_EQ(e.Line, 12);
    EXPECT_EQ(e.SourceFile, "..\\BTL\\Unit");
  }

  // 8-bit parts are read in the system code page.
  ui.Answer(Platform::IDYES);
  try {
    // The literal is split because the "e" would otherwise be read as another digit of the hex
    // escape. The negative line number must be printed with its sign.
    AssertionFailed("Gr\xF6\xDF" "e > 0", "f\xFCr.cpp", -3);
    FAIL() << "Yes must throw";
  } catch (const UTL::XAssert& e) {
    EXPECT_EQ(UnicodeString(e.GetText()),
              UnicodeString(kRow0) + u"Größe > 0\nfür.cpp\nLine -3");
  }
}

TEST(Assertion, MessageTable) {
  EXPECT_STREQ(UTL::GetXMsgText(UTL::xsInternalError), kRow0);
  const char* readOnly = UTL::GetXMsgText(UTL::xsIniReadOnly);
  ASSERT_NE(readOnly, nullptr);
  EXPECT_STREQ(readOnly,
               "Die Ini-Datei \n'%s'\nist schreibgeschützt.\nEntfernen Sie bitte den "
               "Schreibschutz, damit die Daten gespeichert werden können.");
  // Numbers without a table entry give a null pointer, so a caller has to check before using the
  // text.
  EXPECT_EQ(UTL::GetXMsgText(static_cast<UTL::EXStrings>(2)), nullptr);
  EXPECT_EQ(UTL::GetXMsgText(static_cast<UTL::EXStrings>(-1)), nullptr);
}
