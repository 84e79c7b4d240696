// The record editor's filter, column, hazard-class and test-date dialogs.
#include <gtest/gtest.h>

#include "BTL_Paths.h"
#include "StagingFixture.h"
#include "U_VARD_Column.h"
#include "U_VARD_DLG_HazardClass.h"
#include "U_VARD_DLG_TestDate.h"
#include "U_VARD_DataFilter.h"
#include "VARD_RecordTable.h"

namespace StagingTest {
namespace {

using Strings = std::vector<std::string>;
using VARD::TDLG_Filter;

// Drives the dialogs by script: a test registers actions for a form name, opens the dialog, and
// the actions pick, type and click while it is shown. They must be registered first, because
// Execute and the menu clicks that open a dialog return only once it is closed. The outcome is
// then read from the returned flag, the filter list or output value, the messages, or the editor's
// grid and settings.
class StagingDialogs : public Staging {
 protected:
  // Builds a complete filter without the dialog, its expression derived from the same column,
  // operator and value. The defaults stand for RESULT = 'OK'.
  static VARD::CFilter Named(const char* name, int column = 17, int op = 0, const char* value = "OK") {
    VARD::CFilter f;
    f.Name = name;
    f.ColumnIndex = column;
    f.OperatorIndex = op;
    f.Value = value;
    f.Expression = VARD::CFilter::MakeExpression(column, op, value);
    return f;
  }
  // Runs the filter dialog; `act` works on it while it is shown.
  bool RunFilter(int mode, VARD::CFilterList& list, std::function<void(TDLG_Filter&)> act) {
    // The cast relies on the form of this name being a TDLG_Filter. Execute's result is passed on,
    // so a test can tell a confirmed run from one closed by the window button.
    ui.WhenShown(u"DLG_Filter", [act](Forms::TForm& f) { act(static_cast<TDLG_Filter&>(f)); });
    TDLG_Filter dialog(nullptr);
    return dialog.Execute(mode, list);
  }
  static void Enter(TDLG_Filter& d, int column, int op, const char* text) {
    d.fCB_ColList->Pick(column);
    d.fCB_Sign->Pick(op);
    d.fEditParam->SetText(UnicodeString::FromUtf8(text));
  }
  static Strings Names(const VARD::CFilterList& list) {
    Strings out;
    for (const auto& f : list) out.push_back(f.Name.c_str());
    return out;
  }
};

// The expression carries the value in quotes, while the SQL condition has a placeholder there and
// the value stays apart in Value, ready to be bound.
TEST_F(StagingDialogs, CreatingAFilterTrimsTheValue) {
  VARD::CFilterList list;
  EXPECT_TRUE(RunFilter(TDLG_Filter::fmCreate, list, [](TDLG_Filter& d) {
    Enter(d, 17, 0, "  OK\t");
    d.fB_Close->Click();
  }));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(std::string(list[0].Name.c_str()), "Filter 1");
  EXPECT_EQ(std::string(list[0].Expression.c_str()), "RESULT = 'OK'");
  EXPECT_EQ(std::string(list[0].Value.c_str()), "OK");
  EXPECT_EQ(list[0].SqlCondition().ToUtf8(), "(RESULT = ?)");
  RunFilter(TDLG_Filter::fmCreate, list, [](TDLG_Filter& d) {
    Enter(d, 16, 6, "M%");
    d.fB_Close->Click();
  });
  EXPECT_EQ(std::string(list[1].Expression.c_str()), "TESTPERSON LIKE 'M%'");
  EXPECT_EQ(list[1].SqlCondition().ToUtf8(), "(TESTPERSON LIKE ?)");
}

// The lowest gap is not always used: Filter 1 and Filter 3 together lead to Filter 4, though
// Filter 2 is unused, while Filter 2 alone leads to Filter 1.
TEST_F(StagingDialogs, NewFiltersTakeTheFirstFreeName) {
  const struct {
    Strings present;
    const char* expected;
  } cases[] = {{{"Filter 1", "Filter 2"}, "Filter 3"}, {{"Filter 2"}, "Filter 1"}, {{"Filter 1", "Filter 3"}, "Filter 4"}};
  for (const auto& c : cases) {
    VARD::CFilterList list;
    int v = 0;
    // Each present filter gets its own value, 0, 1 and so on, and the new one uses another column,
    // so no condition is a duplicate and the dialog has to add it.
    for (const std::string& n : c.present) list.push_back(Named(n.c_str(), 0, 0, std::to_string(v++).c_str()));
    RunFilter(TDLG_Filter::fmCreate, list, [](TDLG_Filter& d) {
      Enter(d, 16, 0, "new");
      d.fB_Close->Click();
    });
    EXPECT_EQ(std::string(list.back().Name.c_str()), c.expected);
  }
}

// The condition entered equals the defaults of Named(). The list keeps its one entry, and the user
// gets a message instead of a second filter.
TEST_F(StagingDialogs, ADuplicateConditionAddsNothing) {
  VARD::CFilterList list{Named("Filter 1")};
  RunFilter(TDLG_Filter::fmCreate, list, [](TDLG_Filter& d) {
    Enter(d, 17, 0, "OK");
    d.fB_Close->Click();
  });
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(Messages(), Strings{"T300000033"});  // add-in text 101
}

// Deletions reach the caller's list only through fB_Close: the first run deletes Filter 1 in the
// dialog, is closed by the window button and leaves all three in place.
TEST_F(StagingDialogs, DeletingTwoOfThree) {
  VARD::CFilterList list{Named("Filter 1", 0), Named("Filter 2", 1), Named("Filter 3", 2)};
  // Closed with the window button: the editor keeps its filters.
  EXPECT_FALSE(RunFilter(TDLG_Filter::fmDelete, list, [](TDLG_Filter& d) {
    d.cxCheckCB_Filter->SetChecked(0, true);
    d.fB_DeleteFilter->Click();
    d.Close();
  }));
  EXPECT_EQ(list.size(), 3u);
  RunFilter(TDLG_Filter::fmDelete, list, [](TDLG_Filter& d) {
    EXPECT_FALSE(d.fB_DeleteFilter->Enabled());
    d.cxCheckCB_Filter->SetChecked(0, true);
    d.cxCheckCB_Filter->SetChecked(2, true);
    EXPECT_TRUE(d.fB_DeleteFilter->Enabled());
    d.fB_DeleteFilter->Click();
    d.fB_Close->Click();
  });
  EXPECT_EQ(Names(list), Strings{"Filter 2"});
}

// Closing without a choice gives a message and leaves ModalResult at mrNone. Picking a filter
// loads its column and value into the inputs; confirming then changes the expression but keeps the
// name.
TEST_F(StagingDialogs, EditingNeedsAChosenFilter) {
  VARD::CFilterList list{Named("Filter 1"), Named("Filter 2", 16, 0, "Meier")};
  RunFilter(TDLG_Filter::fmEdit, list, [](TDLG_Filter& d) {
    d.fB_Close->Click();
    EXPECT_EQ(d.ModalResult(), Controls::mrNone);  // stays open
    d.fCB_FilterList->Pick(1);
    EXPECT_EQ(d.fCB_ColList->ItemIndex(), 16);
    EXPECT_EQ(d.fEditParam->Text().ToUtf8(), "Meier");
    d.fEditParam->SetText(u"Kunz");
    d.fB_Close->Click();
  });
  EXPECT_EQ(Messages(), Strings{"T300000034"});  // add-in text 102
  EXPECT_EQ(std::string(list[1].Expression.c_str()), "TESTPERSON = 'Kunz'");
  EXPECT_EQ(std::string(list[1].Name.c_str()), "Filter 2");
}

// Creating a filter through the menu narrows the grid at once, and deleting all filters brings
// Kunz back. With no filter left, the update command is disabled.
TEST_F(StagingDialogs, TheEditorsFilterCommands) {
  Fill({Entry(DeviceWithTests("A", {{"Meier", 0}, {"Kunz", 1}}))});
  ui.WhenShown(u"DLG_Filter", [](Forms::TForm& f) {
    Enter(static_cast<TDLG_Filter&>(f), 17, 0, "OK");
    static_cast<TDLG_Filter&>(f).fB_Close->Click();
  });
  Editor().MenuItem(u"fCreateFilter")->Click();
  EXPECT_EQ(Shown("TESTPERSON"), Strings{"Meier"});
  EXPECT_TRUE(Editor().MenuItem(u"fDeleteallFilter")->Enabled());
  Editor().MenuItem(u"fDeleteallFilter")->Click();
  EXPECT_EQ(Shown("TESTPERSON"), (Strings{"Meier", "Kunz"}));
  EXPECT_FALSE(Editor().MenuItem(u"fUpdateFilter")->Enabled());
}

// The dialog's list and the grid use the same column indices. One of the twenty columns is hidden,
// so 19 stay visible.
TEST_F(StagingDialogs, HidingAColumnHoldsForTheNextRun) {
  Fill({Entry(DeviceWithTests("A"))});
  ui.WhenShown(u"DLG_Column", [](Forms::TForm& f) {
    auto& d = static_cast<TDLG_Column&>(f);
    EXPECT_EQ(d.fCLB_Columns->Items().Strings(18).ToUtf8(), "Gefährdungsklasse");
    d.fCLB_Columns->SetChecked(16, false);  // Prüfer
    d.fcxBtn_OK->Click();
  });
  Editor().MenuItem(u"fM_Col")->Click();
  EXPECT_FALSE(Editor().DBGrid->Columns[16].Visible);
  EXPECT_EQ(Editor().DBGrid->VisibleColumnCount(), 19);
  // A fresh editor object has not seen the dialog, so the column it hides comes from the stored
  // choice.
  TDLG_EditRecord next(nullptr);
  next.ApplyColumnVisibility();
  EXPECT_FALSE(next.DBGrid->Columns[16].Visible);
  EXPECT_TRUE(next.DBGrid->Columns[18].Visible);
}

TEST_F(StagingDialogs, AllColumnsOffLeavesTheIndicatorOnly) {
  Fill({Entry(DeviceWithTests("A"))});
  ui.WhenShown(u"DLG_Column", [](Forms::TForm& f) {
    auto& d = static_cast<TDLG_Column&>(f);
    d.fcxBtn_AllOff->Click();
    d.fcxBtn_OK->Click();
  });
  Editor().MenuItem(u"fM_Col")->Click();
  EXPECT_EQ(Editor().DBGrid->VisibleColumnCount(), 0);
  EXPECT_TRUE(Editor().DBGrid->ShowIndicator);
}

TEST_F(StagingDialogs, CancelLeavesTheSettingsAsTheyWere) {
  WriteSettings("use importtable=1\n");
  Fill({Entry(DeviceWithTests("A"))});
  // Read after the fill, so that the column dialog is the only thing between the two readings.
  const std::string before = ReadBoxFile("User/Ini/VARDOLIN_R8.ini");
  ui.WhenShown(u"DLG_Column", [](Forms::TForm& f) {
    auto& d = static_cast<TDLG_Column&>(f);
    d.fcxBtn_AllOff->Click();
    d.fcxBtn_Cancel->Click();
  });
  Editor().MenuItem(u"fM_Col")->Click();
  EXPECT_EQ(ReadBoxFile("User/Ini/VARDOLIN_R8.ini"), before);
  EXPECT_EQ(Editor().DBGrid->VisibleColumnCount(), 20);
}

// Execute writes the picked index even when cancelled: the last case returns false and still gives
// 3, so a caller has to check the result before using the value. OK without a pick returns true
// and gives -1.
TEST_F(StagingDialogs, HazardClassesByTheirEntries) {
  const struct {
    int pick;  // -1: none
    int button;
    bool confirmed;
    int hazardClass;
  } cases[] = {{0, Controls::mrOk, true, 0}, {7, Controls::mrOk, true, 7}, {-1, Controls::mrOk, true, -1},
               {3, Controls::mrCancel, false, 3}};
  for (const auto& c : cases) {
    ui.WhenShown(u"DLG_HazardClass", [c](Forms::TForm& f) {
      auto& d = static_cast<VARD::TDLG_HazardClass&>(f);
      if (c.pick >= 0) d.fC_HazardClassList->Pick(c.pick);
      (c.button == Controls::mrOk ? d.fB_OK : d.fB_Cancel)->Click();
    });
    VARD::TDLG_HazardClass dialog(nullptr);
    EXPECT_EQ(dialog.fC_HazardClassList->Items().Strings(7).ToUtf8(), "T300000018");
    // No case expects -5, so a value left untouched would be noticed.
    int chosen = -5;
    EXPECT_EQ(dialog.Execute(chosen), c.confirmed);
    EXPECT_EQ(chosen, c.hazardClass);
  }
}

// A date-time holds the day in its whole part and the time of day in its fraction. The 9:00 of the
// date picker and the 01.01.2000 of the time picker must both drop out.
TEST_F(StagingDialogs, TheTestDateTakesTheDateOfOnePickerAndTheTimeOfTheOther) {
  ui.WhenShown(u"DLG_TestDate", [](Forms::TForm& f) {
    auto& d = static_cast<VARD::TDLG_TestDate&>(f);
    d.fDate->SetDateTime(System::Sysutils::EncodeDate(2021, 3, 5) + System::Sysutils::EncodeTime(9, 0, 0, 0));
    d.fTime->SetDateTime(System::Sysutils::EncodeDate(2000, 1, 1) + System::Sysutils::EncodeTime(14, 7, 9, 0));
    d.fButton_Ok_Date->Click();
  });
  VARD::TDLG_TestDate dialog(nullptr);
  System::TDateTime date = 0;
  ASSERT_TRUE(dialog.Execute(date));
  EXPECT_EQ(VARD::TestDateText(date).ToUtf8(), "05.03.2021 14:07:09");
  ui.WhenShown(u"DLG_TestDate", [](Forms::TForm& f) {
    static_cast<VARD::TDLG_TestDate&>(f).fButton_cancelDate->Click();
  });
  EXPECT_FALSE(dialog.Execute(date));
  // Cancelling sets the value to 0 and does not keep the date chosen in the first run.
  EXPECT_EQ(date, 0);
}

// A refused text raises an exception out of Execute, whose message is compared whole. The list
// wants a full entry: T3000000 is only the beginning of its entries and is refused.
TEST_F(StagingDialogs, TypingTakesWhatTheControlOffersAndRefusesTheRest) {
  const struct {
    const char16_t* form;
    std::vector<std::pair<const char16_t*, const char16_t*>> typed;  // control, text
    std::string refused;  // empty: taken
  } cases[] = {
      {u"DLG_TestDate", {{u"fDate", u"05.03.2021"}, {u"fTime", u"14:07:09"}}, ""},
      {u"DLG_TestDate", {{u"fDate", u"14:07:09"}}, "scripted action: fDate takes a date, not 14:07:09"},
      {u"DLG_TestDate", {{u"fTime", u"05.03.2021"}}, "scripted action: fTime takes a time, not 05.03.2021"},
      {u"DLG_HazardClass", {{u"fC_HazardClassList", u"T300000013"}}, ""},
      {u"DLG_HazardClass",
       {{u"fC_HazardClassList", u"T3000000"}},
       "scripted action: fC_HazardClassList has no entry T3000000 (a drop-down list takes only its entries: "
       "T300000011, T300000012, T300000013, T300000014, T300000015, T300000016, T300000017, T300000018)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    // The form name is a plain pointer, so it is compared as a string; == on two pointers would
    // compare addresses.
    const bool testDate = c.form == std::u16string(u"DLG_TestDate");
    for (const auto& [control, text] : c.typed) ui.Type(c.form, control, text);
    // The OK click is queued only for texts that are taken. After a refusal it would not run and
    // would still be pending at the end of the round.
    if (c.refused.empty()) ui.Click(c.form, testDate ? u"fButton_Ok_Date" : u"fB_OK");
    try {
      if (testDate) {
        VARD::TDLG_TestDate dialog(nullptr);
        System::TDateTime date = 0;
        ASSERT_TRUE(dialog.Execute(date));
        EXPECT_EQ(VARD::TestDateText(date).ToUtf8(), "05.03.2021 14:07:09");
        EXPECT_EQ(dialog.fDate->DisplayText().ToUtf8(), "05.03.2021");
        EXPECT_EQ(dialog.fTime->DisplayText().ToUtf8(), "14:07:09");
      } else {
        VARD::TDLG_HazardClass dialog(nullptr);
        int chosen = -5;
        ASSERT_TRUE(dialog.Execute(chosen));
        EXPECT_EQ(chosen, 2);
      }
      // Reached only when nothing was raised, so a case that expects a refusal fails here.
      EXPECT_EQ(c.refused, "");
    } catch (const System::Exception& e) {
      EXPECT_EQ(e.Message.ToUtf8(), c.refused);
    }
    EXPECT_EQ(ui.PendingActions(), 0u);
  }
}

}  // namespace
}  // namespace StagingTest
