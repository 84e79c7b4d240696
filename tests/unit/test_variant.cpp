// The add-in's tagged value: conversions, platform variants, deep copies and
// the layout the host reads in place.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "AW_RoBoundary.h"
#include "BTL_Stream.h"
#include "UTL_Assert.h"
#include "UTL_CVariant.h"
#include "UiDriver.h"

namespace {

using System::Variant;
using UTL::CVariant;

// Gives the WriteTo form of a value. The inner block destroys the stream before the memory is
// read, so whatever it writes at its end is included.
std::string TextOf(const CVariant& v) {
  Classes::TMemoryStream m;
  {
    BTL::COutStream out(&m, 0, false);
    v.WriteTo(out);
  }
  return m.Text();
}

CVariant Int(std::int32_t i) {
  CVariant v;
  v.SetInt(i);
  return v;
}
CVariant Int64(std::int64_t i) {
  CVariant v;
  v.SetInt64(i);
  return v;
}
// Goes through SetAString because a platform string, even an AnsiString, turns into vtWString on
// conversion. This is how the tests get a vtAString.
CVariant AStr(const char* s) {
  CVariant v;
  v.SetAString(AnsiString(s));
  return v;
}
CVariant WStr(const char16_t* s) {
  CVariant v;
  v.SetWString(UnicodeString(s));
  return v;
}
// Builds a platform array with bounds 0 to size - 1 and lets the constructor convert it, so one
// item gives the bounds 0 to 0.
CVariant List(std::initializer_list<std::int32_t> items) {
  Variant a = Variant::CreateArray(0, static_cast<int>(items.size()) - 1);
  int i = 0;
  for (std::int32_t x : items) a.PutElement(i++, Variant(x));
  return CVariant(a);
}

// One value and what each conversion must give. An empty optional means that the conversion
// returns false and leaves its target alone.
struct Row {
  const char* name;
  std::function<CVariant()> make;
  std::optional<bool> b;
  std::optional<std::int32_t> i;
  std::optional<std::int64_t> l;
  std::optional<double> d;
  std::optional<double> dt;
  std::optional<std::string> a;  // ToAString (ToWString gives the same text widened)
  std::string text;              // WriteTo
};

// Success doesn't always mean the value fitted. The 64-bit 0x100000005 gives the 32-bit integer 5,
// its low half, whereas 1e300 is refused. Text such as "true" converts to a date with success and
// the value 0.0.
TEST(Variant, ConversionMatrix) {
  System::Sysutils::FormatSettingsGuard guard;  // German separators: "," in texts
  const std::nullopt_t no = std::nullopt;
  // Texts follow different rules for each target. "1" and "0" convert to bool but "42" does not,
  // and "  -12abc" gives the integer -12 but no double. A double reads "2,9" through ToAString and
  // "2.9" through WriteTo.
  const Row rows[] = {
      {"null", [] { return CVariant(); }, false, 0, 0, 0.0, 0.0, "", "NULL"},
      {"bool", [] { return CVariant(Variant(true)); }, true, 1, 1, 1.0, no, "1", "1"},
      {"int", [] { return Int(-42); }, true, -42, -42, -42.0, -42.0, "-42", "-42"},
      {"int zero", [] { return Int(0); }, false, 0, 0, 0.0, 0.0, "0", "0"},
      {"int64", [] { return Int64(0x100000005LL); }, true, 5, 0x100000005LL, 4294967301.0,
       4294967301.0, "4294967301", "4294967301"},
      {"double", [] { return CVariant(Variant(2.9)); }, true, 2, 2, 2.9, 2.9, "2,9", "2.9"},
      {"negative double", [] { return CVariant(Variant(-2.9)); }, true, -2, -2, -2.9, -2.9, "-2,9",
       "-2.9"},
      {"huge double", [] { return CVariant(Variant(1e300)); }, true, no, no, 1e300, 1e300, "1E300",
       "1E300"},
      {"date", [] { return CVariant(Variant::FromDate(45000.5)); }, true, 45000, 45000, 45000.5,
       45000.5, "15.03.2023 12:00:00", "15.03.2023 12:00:00"},
      {"astring 1", [] { return AStr("1"); }, true, 1, 1, 1.0, 1.0, "1", "\"1\""},
      {"astring 0", [] { return AStr("0"); }, false, 0, 0, 0.0, 0.0, "0", "\"0\""},
      {"astring true", [] { return AStr("true"); }, no, no, no, no, 0.0, "true", "\"true\""},
      {"astring empty", [] { return AStr(""); }, no, no, no, no, 0.0, "", "\"\""},
      {"wstring 42", [] { return WStr(u"42"); }, no, 42, 42, 42.0, 42.0, "42", "\"42\""},
      {"wstring decimal point", [] { return WStr(u"0.5"); }, no, 0, 0, 0.5, 0.5, "0.5", "\"0.5\""},
      {"wstring leading number", [] { return WStr(u"  -12abc"); }, no, -12, -12, no, 0.0,
       "  -12abc", "\"  -12abc\""},
      {"wstring umlaut", [] { return WStr(u"Gr\u00fc\u00df"); }, no, no, no, no, 0.0,
       "Gr\xfc\xdf", "\"Gr\xfc\xdf\""},
      {"one item", [] { return List({7}); }, true, 7, 7, 7.0, no, "7", "[[7]]"},
      {"two items", [] { return List({1, 2}); }, no, no, no, no, no, no, "[[1,2]]"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CVariant v = r.make();
    // Starts as the opposite of the expected value, so a conversion that reports success without
    // setting it is caught.
    bool b = !r.b.value_or(false);
    // The 99s and the "unchanged" texts are markers: after a refused conversion they must still be
    // there.
    std::int32_t i = 99;
    std::int64_t l = 99;
    double d = 99, dt = 99;
    AnsiString a("unchanged");
    UnicodeString w(u"unchanged");
    EXPECT_EQ(v.ToBool(b), r.b.has_value());
    if (r.b) {
      EXPECT_EQ(b, *r.b);
    }
    EXPECT_EQ(v.ToInt(i), r.i.has_value());
    EXPECT_EQ(i, r.i.value_or(99));
    EXPECT_EQ(v.ToInt64(l), r.l.has_value());
    EXPECT_EQ(l, r.l.value_or(99));
    EXPECT_EQ(v.ToDouble(d), r.d.has_value());
    EXPECT_DOUBLE_EQ(d, r.d.value_or(99));
    EXPECT_EQ(v.ToDateTime(dt), r.dt.has_value());
    EXPECT_DOUBLE_EQ(dt, r.dt.value_or(99));
    EXPECT_EQ(v.ToAString(a), r.a.has_value());
    EXPECT_EQ(a.ToUtf8(), AnsiString(r.a.value_or("unchanged")).ToUtf8());
    EXPECT_EQ(v.ToWString(w), r.a.has_value());
    // The expected bytes are widened through AnsiString, so "Gr\xfc\xdf" is compared as the text
    // with its umlaut.
    EXPECT_EQ(w, UnicodeString(AnsiString(r.a.value_or("unchanged"))));
    EXPECT_EQ(TextOf(v), r.text);
  }
}

TEST(Variant, NullClearsASimpleStringAndEmptyTextsAreNotNull) {
  UTL::CSimpleString s;
  s.Assign("x");
  // Converting null succeeds and clears the target, so the old "x" is gone and the data pointer is
  // null.
  EXPECT_TRUE(CVariant().ToCString(s));
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_TRUE(WStr(u"ab").ToCString(s));
  EXPECT_STREQ(s.c_str(), "ab");

  const CVariant empty = AStr("");
  EXPECT_EQ(empty.GetType(), CVariant::vtAString);
  EXPECT_EQ(empty.TextLength(), 0);
  // An empty text has no buffer, but its type is still vtAString. Code has to tell empty from null
  // by the type and not by this pointer.
  EXPECT_EQ(empty.AText(), nullptr);
  CVariant raw;
  // A null pointer gives a null value even with a length of 3, so nothing is read through it.
  raw.SetWString(nullptr, 3);
  EXPECT_EQ(raw.GetType(), CVariant::vtNull);
  // The length counts, not the terminator: 2 of the 3 characters are taken and the result is
  // terminated again.
  raw.SetAString("abc", 2);
  EXPECT_STREQ(raw.AText(), "ab");
  // The cast selects the constructor that takes a pointer to a CVariant, which accepts null.
  EXPECT_EQ(CVariant(static_cast<const CVariant*>(nullptr)).GetType(), CVariant::vtNull);
}

TEST(Variant, PlatformVariantsBecomeTheirCounterparts) {
  // The bounds are 1 to 2 here, so the conversion has to start at the array's lower bound. The
  // resulting list counts from 0.
  Variant nested = Variant::CreateArray(1, 2);
  nested.PutElement(1, Variant(1));
  Variant inner = Variant::CreateArray(0, 1);
  inner.PutElement(0, Variant(2));
  inner.PutElement(1, Variant(UnicodeString(u"x")));
  nested.PutElement(2, inner);
  // Several types share a counterpart: single and currency become doubles, both kinds of string
  // become wide. The decimal is 125 with scale 1 and a minus sign, so -12.5, and loses its
  // fraction to become -12.
  struct Case {
    const char* name;
    Variant in;
    std::int32_t type;
    std::string text;
  } cases[] = {
      {"empty", Variant(), CVariant::vtNull, "NULL"},
      {"null", Variant::Null(), CVariant::vtNull, "NULL"},
      {"smallint", Variant(std::int16_t{-7}), CVariant::vtInt, "-7"},
      {"single", Variant(2.5f), CVariant::vtDouble, "2.5"},
      {"currency", Variant::FromCurrency(1.25), CVariant::vtDouble, "1.25"},
      {"date", Variant::FromDate(45000.0), CVariant::vtDateTime, "15.03.2023"},
      {"ole string", Variant::FromOleStr(u"a"), CVariant::vtWString, "\"a\""},
      {"string", Variant(AnsiString("b")), CVariant::vtWString, "\"b\""},
      {"boolean", Variant(false), CVariant::vtBool, "0"},
      {"decimal", Variant::FromDecimal(125, 1, true), CVariant::vtInt64, "-12"},
      {"int64", Variant(std::int64_t{1} << 40), CVariant::vtInt64, "1099511627776"},
      {"nested array", nested, CVariant::vtVariants, "[[1,[[2,\"x\"]]]]"},
  };
  for (const Case& c : cases) {
    const CVariant v(c.in);
    EXPECT_EQ(v.GetType(), c.type) << c.name;
    EXPECT_EQ(TextOf(v), c.text) << c.name;
  }
  // Byte, word and unsigned 64-bit values have no counterpart and must raise. The failure line
  // inside the try block is reached only when no exception came.
  for (const Variant& bad : {Variant::FromByte(1), Variant::FromWord(2), Variant(std::uint64_t{3})}) {
    try {
      CVariant v(bad);
      ADD_FAILURE() << "converted type " << bad.VType();
    } catch (const System::Sysutils::EVariantError& e) {
      EXPECT_EQ(e.Message, u"Unsupported Variant Type.");
    }
  }
}

// AssignFrom is not all or nothing. The byte at index 1 raises, the item before it stays in the
// list and the one after it is never added.
TEST(Variant, ListKeepsItemsBeforeAnUnsupportedElement) {
  Variant a = Variant::CreateArray(0, 2);
  a.PutElement(0, Variant(1));
  a.PutElement(1, Variant::FromByte(2));
  a.PutElement(2, Variant(3));
  // The argument is not the number of items: the list starts out empty.
  UTL::CVariants list(5);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.AssignFrom(a), System::Sysutils::EVariantError);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].GetType(), CVariant::vtInt);
  // The list stays usable after the exception, and AddFrom appends to what was kept.
  list.AddFrom(Variant(UnicodeString(u"z")));
  EXPECT_EQ(list.Count(), 2);
}

// These functions take the platform value directly and accept types the CVariant constructor
// refuses, such as a byte. A date is refused. An int64 gives its low half as a 32-bit integer,
// while a decimal or double too large for 32 bits is refused there.
TEST(Variant, PlatformVariantsToIntegers) {
  struct Case {
    const char* name;
    Variant in;
    std::optional<std::int32_t> i;
    std::optional<std::int64_t> l;
  } cases[] = {
      {"empty", Variant(), 0, 0},
      {"double", Variant(2.4), 2, 2},
      {"text with trailing letter", Variant(UnicodeString(u"12a")), 12, 12},
      {"text without digits", Variant(UnicodeString(u"x1")), std::nullopt, std::nullopt},
      {"date", Variant::FromDate(3.0), std::nullopt, std::nullopt},
      {"byte", Variant::FromByte(200), 200, 200},
      {"negative decimal", Variant::FromDecimal(125, 1, true), -12, -12},
      {"decimal with scale", Variant::FromDecimal(123456, 3, false), 123, 123},
      {"decimal beyond 32 bits", Variant::FromDecimal(50000000000ULL, 0, false), std::nullopt,
       50000000000LL},
      {"int64 low half", Variant(std::int64_t{0x100000007LL}), 7, 0x100000007LL},
      {"double beyond 32 bits", Variant(5e9), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // -1 is the marker for "not written", and the default of -5 further down differs from it, so
    // the two can't be confused.
    std::int32_t i = -1;
    std::int64_t l = -1;
    EXPECT_EQ(UTL::TryVarToInt(c.in, i), c.i.has_value()) << c.name;
    EXPECT_EQ(i, c.i.value_or(-1)) << c.name;
    EXPECT_EQ(UTL::TryVarToInt64(c.in, l), c.l.has_value()) << c.name;
    EXPECT_EQ(l, c.l.value_or(-1)) << c.name;
    EXPECT_EQ(UTL::VarToIntDef(c.in, -5), c.i.value_or(-5)) << c.name;
  }
  try {
    // The variant without a result flag reports the same refusal of a date as an exception.
    UTL::VarToInt64(Variant::FromDate(1.0));
    ADD_FAILURE();
  } catch (const System::Sysutils::EConvertError& e) {
    EXPECT_EQ(e.Message, u"Variant-To-Int64-Convert-Error, invalid type.");
  }
}

TEST(Variant, CopiesAreDeep) {
  Variant outer = Variant::CreateArray(0, 1);
  Variant inner = Variant::CreateArray(0, 0);
  inner.PutElement(0, Variant(UnicodeString(u"deep")));
  outer.PutElement(0, inner);
  outer.PutElement(1, Variant(AnsiString("flat")));
  CVariant original(outer);
  CVariant copy(original);
  CVariant assigned;
  assigned = copy;
  // GetItem returns a reference, so this changes the nested list inside the original. A shallow
  // copy would show the change as well.
  original.GetItem(0).SetItem(0, Int(1));
  original.SetItem(1, AStr("changed"));
  EXPECT_EQ(TextOf(original), "[[[[1]],\"changed\"]]");
  EXPECT_EQ(TextOf(copy), "[[[[\"deep\"]],\"flat\"]]");
  EXPECT_EQ(TextOf(assigned), TextOf(copy));
  // Equal texts must still sit in separate buffers, or freeing one value would break the other.
  EXPECT_NE(copy.GetItem(1).WText(), assigned.GetItem(1).WText());
  assigned = assigned;                 // self
  // The source lives inside the list that the assignment replaces, so it has to be copied before
  // the old list is released.
  assigned = assigned.GetItem(0);      // an item of its own list
  EXPECT_EQ(TextOf(assigned), "[[\"deep\"]]");
  original.SetInt(3);
  EXPECT_EQ(original.GetType(), CVariant::vtInt);
}

TEST(Variant, ListAccessOutsideIsReportedAndStaysInside) {
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  CVariant list = List({1, 2});
  // One answer for each of the two faulty accesses below. No lets the program continue after the
  // assertion box, so GetItem hands out a null item and SetItem changes nothing.
  ui.Answer(Platform::IDNO);
  ui.Answer(Platform::IDNO);
  CVariant& outside = list.GetItem(2);
  EXPECT_EQ(outside.GetType(), CVariant::vtNull);
  list.SetItem(-1, Int(9));
  EXPECT_EQ(TextOf(list), "[[1,2]]");
  ASSERT_EQ(ui.boxes.size(), 2u);
  // The box names the unit and a line number, and the test expects exactly these numbers.
  EXPECT_NE(ui.boxes[0].text.ToUtf8().find("UTL_CVariant\nLine 722"), std::string::npos);
  EXPECT_NE(ui.boxes[1].text.ToUtf8().find("UTL_CVariant\nLine 729"), std::string::npos);
  // Yes turns the same assertion into an exception.
  ui.Answer(Platform::IDYES);
  EXPECT_THROW(list.GetItem(5), UTL::XAssert);
  try {
    // On a value that is no list, GetItem raises a variant error whatever the index.
    Int(1).GetItem(0);
    ADD_FAILURE();
  } catch (const System::Sysutils::EVariantError& e) {
    EXPECT_EQ(e.Message, u"Invalid AVariantImp::GetItem call");
  }
  EXPECT_THROW(Int(1).SetItem(0, Int(2)), System::Sysutils::EVariantError);
}

// The view reads the array as the host does, by position in memory. Next has to advance by exactly
// one CVariant, so a changed size or field order would show up in the types and values read here.
TEST(Variant, HostReadsKeyValuesInPlace) {
  CVariant values[4];
  values[0].SetInt64(-5);
  values[1].SetWString(UnicodeString(u"Schl\u00fcssel"));
  values[2].SetAString(AnsiString("a"));
  values[3].SetInt(7);
  // The view refers to the array and doesn't own it, so the values must outlive it.
  AW::CKeyValueView v(values);
  EXPECT_EQ(v.Type(), CVariant::vtInt64);
  EXPECT_EQ(v.AsInt64(), -5);
  v = v.Next();
  EXPECT_EQ(v.Type(), CVariant::vtWString);
  EXPECT_EQ(std::u16string(v.WText()), u"Schl\u00fcssel");
  v = v.Next();
  EXPECT_EQ(v.Type(), CVariant::vtAString);
  EXPECT_STREQ(v.AText(), "a");
  v = v.Next();
  EXPECT_EQ(v.Type(), CVariant::vtInt);
  EXPECT_EQ(v.AsInt(), 7);
}

}  // namespace
