// Result records, and the value and result list proxies over the host's lists.
#include <gtest/gtest.h>

#include <cmath>

#include "AW_Results.h"
#include "TesterFixture.h"

namespace {

// Blank text gets prefix 172 and a lone sign becomes the prefix itself, while a minus before a
// number belongs to the value. After a prefix the number is still read, sign included: "> -0.35"
// gives '>' and -0.35.
TEST(ResultValue, FromDisplayText) {
  struct Case {
    const char16_t* text;
    std::uint32_t prefix;
    // Trailing zeros after the separator don't count, but a missing zero before it does: "12.50"
    // gives 3 digits and 1 decimal, ".5" gives 2 and 1.
    int digits, decimals;
    double value;
  } cases[] = {
      {u"  ", 172, 0, 0, 0.0},        {u"", 172, 0, 0, 0.0},
      {u"<0.10", u'<', 2, 1, 0.1},    {u"12.50", 0, 3, 1, 12.5},
      {u"-0.35", 0, 3, 2, -0.35},     {u"> -0.35", u'>', 3, 2, -0.35},
      {u" 7 ", 0, 1, 0, 7.0},         {u".5", 0, 2, 1, 0.5},
      {u"-", u'-', 0, 0, 0.0},        {u"x", u'x', 0, 0, 0.0},
      {u"\u00B112", 0xB1, 2, 0, 12.0},
  };
  // The loop changes a process-wide setting, so the guard is made before the first change and
  // lives to the end of the test.
  System::Sysutils::FormatSettingsGuard keep;
  for (char16_t sep : {u'.', u','}) {
    System::Sysutils::FormatSettings().DecimalSeparator = sep;
    for (const Case& c : cases) {
      // The texts are written in the locale's notation.
      std::u16string text = c.text;
      // With the comma, "<0.10" is parsed as "<0,10" and must give the same counts and value.
      for (char16_t& ch : text)
        if (ch == u'.') ch = sep;
      const AW::CResultValue r{UnicodeString(text)};
      // All cases share these checks; the trace tells which text failed.
      SCOPED_TRACE(UnicodeString(text).ToUtf8());
      EXPECT_EQ(r.Prefix, c.prefix);
      EXPECT_EQ(r.Digits, c.digits);
      EXPECT_EQ(r.Decimals, c.decimals);
      EXPECT_DOUBLE_EQ(r.Value, c.value);
      EXPECT_EQ(r.Extra, nullptr);
    }
  }
}

// A default value carries a format of 4 digits and 2 decimals, whereas a verdict has neither and
// holds only 1.0 or 0.0.
TEST(ResultValue, DefaultAndVerdict) {
  const AW::CResultValue d;
  EXPECT_EQ(d.Prefix, 0u);
  EXPECT_EQ(d.Digits, 4);
  EXPECT_EQ(d.Decimals, 2);
  EXPECT_EQ(d.Value, 0.0);
  for (bool pass : {true, false}) {
    const AW::CResultValue v(pass);
    EXPECT_EQ(v.Prefix, 0u);
    EXPECT_EQ(v.Digits, 0);
    EXPECT_EQ(v.Decimals, 0);
    EXPECT_EQ(v.Value, pass ? 1.0 : 0.0);
  }
  const AW::CTestOptions o;
  EXPECT_EQ(o.Version, 1);
  EXPECT_EQ(o.Numbers[6], -1);
  EXPECT_EQ(o.EndOfStep, -2);
}

using Lists = TesterFixture;

TEST_F(Lists, ProxiesWithoutAHostListCallNothing) {
  {
    // With link 0 and flag 0 no list is requested, so the destructors at the closing brace have
    // nothing to release either.
    AW::CValues v(0, 0);
    AW::CResults r(0, 0);
  }
  // Host-made proxies are deleted without giving the host's list back.
  auto* v = static_cast<AW::CValues*>(
      host.Call<void*>("CValues", "NewObject", AW::TLink(4711)));
  EXPECT_EQ(v->GetLink(), 4711);
  host.Call<void>("CValues", "DelObject", v);
  host.Call<void>("CResults", "DelObject", static_cast<void*>(nullptr));
  // The streamed part is evaluated only on failure, so front() is not reached on an empty log.
  EXPECT_TRUE(host.callLog.empty()) << host.callLog.front();
}

TEST_F(Lists, NewObjectWithoutHandleAsserts) {
  // The answer has to be queued first because the box opens inside the NewObject call. After IDNO
  // the call carries on and still returns a proxy, with link 0, which must be deleted.
  ui.Answer(Platform::IDNO);
  auto* r = static_cast<AW::CResults*>(host.Call<void*>("CResults", "NewObject", AW::TLink(0)));
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The box names the source and line of the assertion, so moving that code changes this
  // expectation.
  EXPECT_NE(ui.boxes[0].text.ToUtf8().find("_AW_LinkSupport\nLine 98"), std::string::npos);
  EXPECT_EQ(r->GetLink(), 0);
  host.Call<void>("CResults", "DelObject", r);
}

TEST_F(Lists, CopyMakesANewHostListThenCopies) {
  AW::CValues a(0, 1);
  a.Add(1.5);
  a.Add(-2.25);
  // Drops the calls that created and filled the first list, leaving just those of the copy
  // constructor.
  host.callLog.clear();
  AW::CValues b(a);
  const std::vector<std::string> calls = Calls("CValues.");
  ASSERT_EQ(calls.size(), 2u);
  // The new list must exist before it can be filled; Copy then takes the target first and the
  // source second.
  EXPECT_EQ(calls[0], "CValues.NewLink " + std::to_string(b.GetLink()));
  EXPECT_EQ(calls[1],
            "CValues.Copy " + std::to_string(b.GetLink()) + " " + std::to_string(a.GetLink()));
  b[0] = 9.0;  // a reference into the host's list
  EXPECT_EQ(testers.values[b.GetLink()], (std::vector<double>{9.0, -2.25}));
  EXPECT_EQ(testers.values[a.GetLink()], (std::vector<double>{1.5, -2.25}));

  AW::CResults r(0, 1);
  r.Add(AW::CResultValue(u"<0.10"));
  const AW::CResults copy(r);
  EXPECT_EQ(testers.results[copy.GetLink()].at(0).Prefix, u'<');
  EXPECT_EQ(Calls("CResults.Copy").size(), 1u);
}

TEST_F(Lists, OperationsReachTheHostList) {
  // Wraps a list the host already holds, whereas link 0 with flag 1, as below, makes a new one.
  AW::CValues v(testers.NewHostValues({1, 2, 3, 4}), 0);
  const AW::CValues& cv = v;
  EXPECT_EQ(v.GetCount(), 4);
  EXPECT_EQ(cv[3], 4.0);
  AW::CValues last(0, 1);
  last.Add(7);
  // Appends the final two of 1, 2, 3, 4 in their order behind the 7 already there.
  last.AddLastOf(v, 2);
  EXPECT_EQ(testers.values[last.GetLink()], (std::vector<double>{7, 3, 4}));
  last.Clear();
  EXPECT_EQ(last.GetCount(), 0);

  AW::CResults r(0, 1);
  r.Add(AW::CResultValue(true));
  r.Add(AW::CResultValue(u"12.50"));
  EXPECT_EQ(r.GetCount(), 2);
  EXPECT_EQ(r[1].Value, 12.5);
  r[0].Value = 0.5;
  EXPECT_EQ(testers.results[r.GetLink()][0].Value, 0.5);
  EXPECT_EQ(host.Call<std::int32_t>("CResults", "GetVersion", AW::TLink(0)), 1);
  EXPECT_EQ(host.Call<AW::TLink>("CResults", "GetTransferBuffer", AW::TLink(0), &r),
            r.GetLink());
  // The extra parentheses keep the commas of the template arguments from splitting the macro's
  // arguments; the explicit types turn 0 and nullptr into a link and a proxy pointer.
  EXPECT_EQ((host.Call<AW::TLink, AW::TLink, AW::CResults*>("CResults", "GetTransferBuffer", 0,
                                                            nullptr)),
            0);
  r.Clear();
  EXPECT_EQ(r.GetCount(), 0);
}

TEST_F(Lists, OwnedListsAreGivenBackOnce) {
  AW::TLink handle = 0;
  {
    AW::CResults r(0, 1);
    // Kept outside the block, since the proxy is gone when the release is checked.
    handle = r.GetLink();
    EXPECT_TRUE(host.links.at(handle).live);
  }
  EXPECT_FALSE(host.links.at(handle).live);
  EXPECT_EQ(host.links.at(handle).releasedAs, "CResults");
  EXPECT_TRUE(host.linkErrors.empty());
}

}  // namespace
