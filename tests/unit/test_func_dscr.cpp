// Function descriptors, their lists and their flat form for the host.
#include <gtest/gtest.h>

#include "AW_FuncDscr.h"
#include "AW_Module.h"
#include "TesterFixture.h"

namespace {

// A descriptor with one item and one parameter, shared by the tests below. The last two
// constructor arguments, 7 and 8, end up in Number8 and Number9.
AW::CFuncElecSafetyDscr Riso() {
  AW::CFuncElecSafetyDscr d(u"PLR8 0201000", u"RISO", u"M\\W", 7, 8);
  d.AddFuncItem(AW::CFuncItem(0, u"RISO", u"M\\W"));
  d.AddParamDscrItem(AW::CParamDscrItem(1, u"Frequenz", u"Hz", 50, 50, 200, 0));
  return d;
}

TEST(FuncDscr, EmptyDescriptorsFlattenWithZeroCountsAndNullArrays) {
  const AW::CFuncElecSafetyDscr d(u"PLR8 0101000", u"RPE", u"\\W", 3, 4);
  // The values a descriptor takes when its constructor is given only identifier, caption, unit and
  // the last two numbers.
  EXPECT_EQ(d.Kind, 2);
  EXPECT_EQ(d.MeasureCode, -2);
  EXPECT_EQ(d.LineOn, -1);
  EXPECT_EQ(d.Number7, 32767);
  EXPECT_EQ(d.Number8, 3);
  EXPECT_EQ(d.Number9, 4);
  const AW::CFuncDscrTransferBuf b(d);
  // The flat buffer has a Kind of its own, 0, apart from the descriptor's 2. Empty lists flatten
  // to a null pointer with a count of 0, so a reader must go by the count.
  EXPECT_EQ(b.Kind, 0);
  EXPECT_EQ(b.FunctionId, u"PLR8 0101000");
  EXPECT_EQ(b.Caption, u"RPE");
  EXPECT_EQ(b.ItemCount, 0);
  EXPECT_EQ(b.Items, nullptr);
  EXPECT_EQ(b.ParamCount, 0);
  EXPECT_EQ(b.Params, nullptr);

  // An 8-bit descriptor is widened with the system code page.
  const AW::CFunctionDscr f(u"VARD FT-1", u"Durchgangsprüfung");
  // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
  // and the f of "fung" is one.
  EXPECT_STREQ(f.Caption.c_str(), "Durchgangspr\xFC" "fung");
  const AW::CFuncDscrTransferBuf fb(f);
  EXPECT_EQ(fb.Caption, u"Durchgangsprüfung");
  EXPECT_EQ(fb.ItemCount, 0);
  EXPECT_EQ(fb.Items, nullptr);
}

TEST(FuncDscr, CopyOwnsSeparateItemsAndOutlivesItsSource) {
  // The source lives on the heap so that it can be deleted before the copy is read; a copy sharing
  // its records would then read freed memory.
  auto* source = new AW::CFuncElecSafetyDscr(Riso());
  const AW::CFuncElecSafetyDscr copy(*source);
  EXPECT_NE(copy.Items.Data()[0], source->Items.Data()[0]);
  EXPECT_NE(copy.Params.Data()[0], source->Params.Data()[0]);
  delete source;
  ASSERT_EQ(copy.Items.Count(), 1);
  EXPECT_EQ(copy.Items[0].Unit, u"M\\W");
  ASSERT_EQ(copy.Params.Count(), 1);
  EXPECT_EQ(copy.Params[0].Name, u"Frequenz");
  EXPECT_EQ(copy.Params[0].Upper, 200);
  EXPECT_EQ(copy.Params[0].Kind, 2);
}

TEST(FuncDscr, AssignmentLeavesExactlyTheOtherListsCopies) {
  AW::GItemList_<AW::CFuncItem> three, five;
  for (int i = 0; i < 3; ++i) three.Add(AW::CFuncItem(i, u"a", u"V"));
  for (int i = 0; i < 5; ++i) five.Add(AW::CFuncItem(10 + i, u"b", u"A"));
  // The target is the longer list, so the assignment must shrink it from five records to three as
  // well as replace them. The differing pointers below show that the records were copied, not
  // shared.
  five = three;  // the five old records are released (the leak check sees it)
  ASSERT_EQ(five.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(five[i].Number, i);
    EXPECT_NE(five.Data()[i], three.Data()[i]);
  }
}

// The smallest modules that can be built: they only fill in the overrides and detect no tester.
// What they pass on to the host is recorded in testers.
class FuncDscrHost : public TesterFixture {
 protected:
  struct Module : AW::AM_SafetyTester {
    Module() : AW::AM_SafetyTester(0, 1) {}
    UnicodeString GetCaption() override { return u""; }
    UnicodeString GetVersionText() override { return u""; }
    bool DetectTester(AW::ADetectionHandler&) override { return false; }
  };
  struct FtModule : AW::AM_FunctionTester {
    FtModule() : AW::AM_FunctionTester(0, 1) {}
    UnicodeString GetCaption() override { return u""; }
    UnicodeString GetVersionText() override { return u""; }
    bool DetectTester(AW::ADetectionHandler&) override { return false; }
  };
};

TEST_F(FuncDscrHost, HostKeepsDeepCopiesInOrderPastTheGrowStep) {
  Module module;
  {
    AW::CFuncElecSafetyDscr d = Riso();
    for (int i = 1; i < 40; ++i)
      d.AddFuncItem(AW::CFuncItem(0, UnicodeString(u"V") + System::Sysutils::IntToStr(i), u"V"));
    // Riso brings one item and the loop adds 39, so 40 records sit in room for 48 and the list has
    // grown on the way.
    EXPECT_EQ(d.Items.Capacity(), 48u);
    // An arbitrary result set on the host's side; AddFunction2 must hand it back unchanged.
    testers.addFunctionResult = 17;
    EXPECT_EQ(module.AddFunction2(d), 17);
  }
  FtModule ft;
  {
    AW::CFunctionDscr f(u"VARD FT-2", u"Isolationsprüfung");
    f.AddFuncItem(AW::CFuncItem(2, u"Ergebnis", u""));
    ft.AddFunction(f);
  }
  // The add-in's records are gone; the host's copies remain.
  ASSERT_EQ(testers.functions.size(), 2u);
  const TH::RecordedFunction& r = testers.functions[0];
  EXPECT_EQ(r.method, "AddFunction2");
  EXPECT_EQ(r.module, module.GetLink());
  EXPECT_EQ(r.transferKind, 0);
  EXPECT_EQ(r.id, u"PLR8 0201000");
  EXPECT_EQ(r.unit, u"M\\W");
  // The descriptor's numbers in order, from Kind 2 and MeasureCode -2 to Number7 at 32767, Number8
  // at 7 and Number9 at 8.
  EXPECT_EQ(r.numbers, (std::vector<std::int32_t>{2, -2, -1, -1, -1, -1, -1, 32767, 7, 8}));
  ASSERT_EQ(r.items.size(), 40u);
  EXPECT_EQ(r.items[0].name, u"RISO");
  for (int i = 1; i < 40; ++i) EXPECT_EQ(r.items[i].name, u"V" + std::u16string(
      System::Sysutils::IntToStr(i).view()));
  ASSERT_EQ(r.params.size(), 1u);
  EXPECT_EQ(r.params[0].lower, 50);
  const TH::RecordedFunction& f = testers.functions[1];
  EXPECT_EQ(f.method, "AddFunction");
  EXPECT_EQ(f.caption, u"Isolationsprüfung");
  ASSERT_EQ(f.items.size(), 1u);
  EXPECT_EQ(f.items[0].number, 2);
}

TEST_F(FuncDscrHost, TransferStringsAreReleasedWhenTheHostRaises) {
  Module module;
  const AW::CFuncElecSafetyDscr d = Riso();
  testers.failAddFunction = true;
  EXPECT_THROW(module.AddFunction2(d), System::Exception);
  // A count of 1 means that the descriptor is again the only holder of its string. Had the
  // transfer buffer kept its share when the exception passed through, the count would be higher.
  EXPECT_EQ(d.FunctionId.RefCount(), 1);
  EXPECT_EQ(d.Caption.RefCount(), 1);
  // The recorded call shows that the exception came from the host, after the transfer had been
  // built.
  ASSERT_EQ(testers.functions.size(), 1u);
  EXPECT_EQ(d.Items.Count(), 1);
}

}  // namespace
