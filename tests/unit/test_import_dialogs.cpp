// The dialogs of an import: the import dialog, the customer filter, the
// customer reconciliation, the task-kind and the tester-info questions.
#include <fstream>
#include <iterator>
#include <tuple>

#include "DBImportFixture.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "U_VARD_DLG_IMPORT.h"
#include "U_VARD_DLG_PCust.h"
#include "U_VARD_DLG_TaskKind.h"
#include "U_VARD_DLG_TesterInfo.h"
#include "U_VARD_Filter.h"

namespace {

using namespace DBImportTest;

// Takes an index into kIds, not the id itself, and gives the letter T followed by the id found
// there; the tests look for messages in this form.
std::string T(int n) { return "T" + std::to_string(VARD::Ci18n_IDSFile::kIds[n]); }

// A component of another type gives null through the cast. Callers dereference the result at once,
// so the name and C have to fit the form being shown.
template <class C>
C* Find(Forms::TForm& f, const char16_t* name) {
  return dynamic_cast<C*>(f.FindComponent(name));
}

// The tests share one pattern: script the user's part on ui first, then run the dialog, then check
// the results and the calls ui has recorded. The script has to come first because the handlers act
// while Execute or MatchCustomers is still running.
class ImportDialogs : public DBImport {
 protected:
  // The key goes into the record as well as into the map, so both name the same customer. It is
  // independent of the id: several customers may share an id, or have an empty one, while their
  // keys differ. A key used twice would replace the earlier map entry.
  VARD::CStr_CUSTOMER* Cust(const char* key, const char* id, const char* txt) {
    VARD::CStr_CUSTOMER* c = Customer(id, txt);
    c->recordKey = key;
    customers[key] = c;
    return c;
  }
  // Counts message boxes, not occurrences, and is satisfied when the text is found anywhere in the
  // box, so surrounding words do not matter. Calls of other kinds, such as shown forms, are
  // skipped.
  int BoxesWith(const std::string& text) const {
    int n = 0;
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg && Text(c.text).find(text) != std::string::npos) ++n;
    return n;
  }
  // Reads the bytes unchanged, so two results can be compared to show that the file was not
  // rewritten. A file that cannot be opened gives an empty string.
  std::string IniText() {
    std::ifstream in(box.Path("User/Ini/VARDOLIN_R8.ini"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The add-in's own texts, as the user reads them.
  void UseInstalledTexts() {
    // The path is joined to VARD_ADDIN_FOLDER by literal concatenation, so that macro has to be a
    // string literal. The file is copied into the test's own box, and the folder passed on
    // afterwards is the parent of Data, with a trailing slash.
    std::ifstream texts(VARD_ADDIN_FOLDER "/Data/AddIn_VARDOLIN_R8_ger.ids", std::ios::binary);
    box.WriteFile("AddIn/Data/AddIn_VARDOLIN_R8_ger.ids", std::string(std::istreambuf_iterator<char>(texts), {}));
    VARD::SetIDSFolder(UnicodeString::FromUtf8(box.Path("AddIn") + "/"), false);
  }
  // The input of the filter and of the reconciliation, keyed by record key. The fixture is built
  // anew for each test, so it starts empty.
  VARD::CStr_CUSTOMERMap customers;
};

// --- customer filter ----------------------------------------------------------------

TEST_F(ImportDialogs, TheFilterListsCustomersByNumberAsTextAndChoosesTheFirstOfTwinIds) {
  // Added out of order on purpose: the keys come as 2, 1, 10, so the order of the list cannot
  // simply be that of insertion.
  Cust("2", "20", "Zwei");
  VARD::CStr_CUSTOMER* first = Cust("1", "7", "Eins");
  Cust("10", "7", "Zehn");
  std::vector<std::string> items;
  // The handler captures locals by reference, which works because it runs inside Execute below,
  // while they are still alive.
  ui.WhenShown(u"U_DLG_Filter", [&](Forms::TForm& f) {
    auto* list = Find<Checklst::TCheckListBox>(f, u"fCLB_Cust");
    for (int i = 0; i < list->Items().Count(); ++i) items.push_back(Text(list->Items().Strings(i)));
    list->SetChecked(1, true);  // "Zehn", the second customer with the id 7
    Find<Controls::TControl>(f, u"fcxBtn_OK")->Click();
  });
  VARD::CStr_CUSTOMERMap chosen;
  BTL::GAuto_FormPtr<VARD::TU_DLG_Filter> dialog;
  ASSERT_TRUE(dialog->Execute(customers, chosen));
  // The order is that of the record keys as text: 1, 10, 2. Sorted as numbers, Zwei with key 2
  // would come before Zehn with key 10; sorted by id as text, 20 would come before 7.
  EXPECT_EQ(items, (std::vector<std::string>{"Eins (ID: 7) ", "Zehn (ID: 7) ", "Zwei (ID: 20) "}));
  ASSERT_EQ(chosen.size(), 1u);
  // The result is keyed by the customer's id here, not by record key. Zehn was ticked, yet the
  // entry for 7 is Eins, the first customer with that id.
  EXPECT_EQ(chosen["7"], first);
}

// An empty number is no number two customers share: each customer without
// one is chosen by its own item.
TEST_F(ImportDialogs, TheFilterChoosesEachCustomerWithoutNumberByItself) {
  // Both ids are empty, so a lookup by id could not tell the two apart.
  VARD::CStr_CUSTOMER* a = Cust("3", "", "Ohne A");
  VARD::CStr_CUSTOMER* b = Cust("4", "", "Ohne B");
  // Ticking only item 1 must give b and not the first customer with an empty id; ticking both must
  // give two entries, not one merged under the empty id. Each round uses a new dialog and a new
  // result map.
  for (const std::vector<int>& ticked : {std::vector<int>{1}, std::vector<int>{0, 1}}) {
    ui.WhenShown(u"U_DLG_Filter", [&](Forms::TForm& f) {
      auto* list = Find<Checklst::TCheckListBox>(f, u"fCLB_Cust");
      for (int i : ticked) list->SetChecked(i, true);
      Find<Controls::TControl>(f, u"fcxBtn_OK")->Click();
    });
    VARD::CStr_CUSTOMERMap chosen;
    BTL::GAuto_FormPtr<VARD::TU_DLG_Filter> dialog;
    ASSERT_TRUE(dialog->Execute(customers, chosen));
    std::vector<VARD::CStr_CUSTOMER*> got;
    for (const auto& [key, c] : chosen) got.push_back(c);
    // The pointers are compared in the order of the result map, so a has to come before b. The
    // keys of that map are not checked.
    const std::vector<VARD::CStr_CUSTOMER*> expected =
        ticked.size() == 1 ? std::vector<VARD::CStr_CUSTOMER*>{b} : std::vector<VARD::CStr_CUSTOMER*>{a, b};
    EXPECT_EQ(got, expected);
  }
}

TEST_F(ImportDialogs, UnselectingAllDisablesWeiterAndNothingTickedAsksAgain) {
  Cust("1", "1", "Eins");
  // Both flags start with the opposite of what is expected, so the test also fails if the handler
  // never runs.
  bool enabledAfterUnselect = true, enabledAfterTick = false;
  ui.WhenShown(u"U_DLG_Filter", [&](Forms::TForm& f) {
    auto* ok = Find<Controls::TControl>(f, u"fcxBtn_OK");
    ok->Click();  // nothing ticked: text 332, the dialog stays
    // Index 1 is the choice that unselects all items. It also disables the OK button, which the
    // earlier click with nothing ticked did not need to do.
    Find<Extctrls::TRadioGroup>(f, u"fRG_Filteroptionen")->SetItemIndex(1);
    enabledAfterUnselect = ok->Enabled();
    Find<Checklst::TCheckListBox>(f, u"fCLB_Cust")->SetChecked(0, true);
    enabledAfterTick = ok->Enabled();
    f.SetModalResult(Controls::mrCancel);
  });
  // Starts with an entry so that the check below shows a cancelled dialog emptying the map, rather
  // than leaving it as it was.
  VARD::CStr_CUSTOMERMap chosen{{"x", nullptr}};
  BTL::GAuto_FormPtr<VARD::TU_DLG_Filter> dialog;
  EXPECT_FALSE(dialog->Execute(customers, chosen));
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(BoxesWith(T(332)), 1);
  EXPECT_FALSE(enabledAfterUnselect);
  EXPECT_TRUE(enabledAfterTick);
}

// --- customer reconciliation --------------------------------------------------------------

TEST_F(ImportDialogs, OnlyClashingCustomersAreListedAndEmptyShortNamesClash) {
  // The numbers 5 and 6 differ, but both short names are empty, and that alone makes these two
  // clash.
  Cust("1", "5", "");
  Cust("2", "6", "");
  Cust("3", "7", "Eigen");
  // One short name, each with a number of its own: two customers, no clash.
  Cust("4", "8", "Eigen");
  // No number and short names of their own: two customers, no clash.
  Cust("5", "", "Ohne A");
  Cust("6", "", "Ohne B");
  std::vector<std::string> rows;
  // Answers the question that comes before the dialog; without a yes the grid would not be shown.
  ui.Answer(Platform::IDYES);
  ui.WhenShown(u"DLG_PCust", [&](Forms::TForm& f) {
    auto* grid = Find<Grids::TStringGrid>(f, u"StringGrid");
    // Row 0 is skipped as the heading. Column 0 holds the present number, while columns 2 and 3
    // take the new number and the new short name.
    for (int r = 1; r < grid->RowCount(); ++r) rows.push_back(Text(grid->Cells(0, r)));
    grid->SetCells(3, 1, u"Neu A");
    grid->SetCells(3, 2, u"Neu B");
    Find<Controls::TControl>(f, u"fB_OK")->Click();
  });
  EXPECT_TRUE(MatchCustomers(customers));
  EXPECT_EQ(rows, (std::vector<std::string>{"5", "6"}));
  // The names typed into the grid are written back to the records in the map. Customer 3 was not
  // listed and keeps its name.
  EXPECT_EQ(Text(UnicodeString(customers["1"]->txt)), "Neu A");
  EXPECT_EQ(Text(UnicodeString(customers["2"]->txt)), "Neu B");
  EXPECT_EQ(Text(UnicodeString(customers["3"]->txt)), "Eigen");
}

// Customers whose numbers or short names the host's code page makes one are
// listed as the file has them, in the question and in the dialog: the user
// can tell them apart. OK on two such values says that the host cannot keep
// them apart, naming both, where a value that two rows share is not unique;
// values the host keeps apart pass, and the customers hold them.
TEST_F(ImportDialogs, ClashingCustomersAreListedInTheFilesWords) {
  // The expected messages below are the real German sentences, with row numbers and values filled
  // in, so the short test texts would not do.
  UseInstalledTexts();
  const struct {
    const char* what;
    std::pair<const char16_t*, const char16_t*> ids, txts;  // the file's words
    // The first is a part of the question that opens the reconciliation; the second is the whole
    // message that refuses the first OK.
    std::string listed, told;
  } cases[] = {
      {"numbers beyond the code page", {u"K-Ł", u"K-Ř"}, {u"Novák s.r.o.", u"Novák a.s."},
       "Novák s.r.o. (ID: K-Ł) \nNovák a.s. (ID: K-Ř) \n",
       "Die Werte „K-Ł“ in Zeile 1 und „K-Ř“ in Zeile 2 sind verschieden, die Datenbank kann sie aber nicht "
       "unterscheiden: Sie speichert beide als „K-?“."},
      {"short names beyond the code page", {u"", u""}, {u"Novák Ł", u"Novák Ř"},
       "Novák Ł (ID: ) \nNovák Ř (ID: ) \n",
       "Die Werte „Novák Ł“ in Zeile 1 und „Novák Ř“ in Zeile 2 sind verschieden, die Datenbank kann sie aber nicht "
       "unterscheiden: Sie speichert beide als „Novák ?“."},
      {"one number", {u"K-Ł", u"K-Ł"}, {u"Novák s.r.o.", u"Novák a.s."},
       "Novák s.r.o. (ID: K-Ł) \nNovák a.s. (ID: K-Ł) \n", "Der Wert in Zeile 2 ist nicht eindeutig."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop expects exactly two boxes per case, so calls and customers of the previous case
    // have to go first.
    ui.calls.clear();
    customers.clear();
    for (const auto& [key, id, txt] : {std::tuple{"1", c.ids.first, c.txts.first},
                                       std::tuple{"2", c.ids.second, c.txts.second}}) {
      VARD::CStr_CUSTOMER* customer = Cust(key, "", "");
      // Converting to AnsiString loses what the code page lacks: K-Ł and K-Ř both become K-?. That
      // makes the stored values equal, although the file's differ.
      customer->id = AnsiString(UnicodeString(id));
      customer->txt = AnsiString(UnicodeString(txt));
      // Keeps the file's own words beside the converted ones, under the field names id and txt.
      // The dialog can show K-Ł only from here, since the id itself no longer holds it.
      customer->textsAsRead = std::make_unique<std::map<std::u16string, UnicodeString>>();
      (*customer->textsAsRead)[u"id"] = id;
      (*customer->textsAsRead)[u"txt"] = txt;
    }
    std::vector<std::string> rows;
    ui.Answer(Platform::IDYES);
    ui.WhenShown(u"DLG_PCust", [&](Forms::TForm& f) {
      auto* grid = Find<Grids::TStringGrid>(f, u"StringGrid");
      // Joins all four columns of a row, to check that the new number and name are prefilled with
      // the present ones in the file's spelling.
      for (int r = 1; r < grid->RowCount(); ++r)
        rows.push_back(Text(grid->Cells(0, r)) + "|" + Text(grid->Cells(1, r)) + "|" + Text(grid->Cells(2, r)) + "|" +
                       Text(grid->Cells(3, r)));
      // This OK is refused and the form stays open, so the same handler can correct row 2 and
      // click again. Ž exists in the code page, so K-Ž and Novák Ž survive the conversion and the
      // second OK goes through.
      Find<Controls::TControl>(f, u"fB_OK")->Click();
      grid->SetCells(2, 2, u"K-Ž");
      grid->SetCells(3, 2, u"Novák Ž");
      Find<Controls::TControl>(f, u"fB_OK")->Click();
    });
    EXPECT_TRUE(MatchCustomers(customers));
    // Each row is expected to show number and name twice, first as present and then as new values,
    // such as K-Ł|Novák s.r.o.|K-Ł|Novák s.r.o.
    const std::string one = Text(c.ids.first) + "|" + Text(c.txts.first),
                      two = Text(c.ids.second) + "|" + Text(c.txts.second);
    EXPECT_EQ(rows, (std::vector<std::string>{one + "|" + one, two + "|" + two}));
    // The question, the value refused, and nothing more: the values typed
    // then are the host's as they are.
    std::vector<std::string> boxes;
    for (const Platform::UiCall& call : ui.calls)
      if (call.kind == Platform::UiCall::MessageDlg) boxes.push_back(Text(call.text));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(c.listed), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], c.told);
    EXPECT_EQ(Text(UnicodeString(customers["2"]->id)) + "|" + Text(UnicodeString(customers["2"]->txt)),
              "K-Ž|Novák Ž");
    // Row 1 was confirmed without a change, so its wording from the file must still be there after
    // the reconciliation, even where the stored id is only K-?.
    EXPECT_EQ(Text(customers["1"]->AsRead(u"id", customers["1"]->id)), Text(c.ids.first));
  }
}

TEST_F(ImportDialogs, DuplicateNewNumbersNameRowTwoAndCancelKeepsTheRecords) {
  // A short name without number finds the other customer of that name.
  Cust("1", "5", "Gleich");
  Cust("2", "", "Gleich");
  ui.Answer(Platform::IDYES);
  ui.WhenShown(u"DLG_PCust", [&](Forms::TForm& f) {
    auto* grid = Find<Grids::TStringGrid>(f, u"StringGrid");
    // Row 2 gets the number row 1 already has, together with a short name of its own, so the
    // number is the only thing left to refuse.
    grid->SetCells(2, 2, u"5");
    grid->SetCells(3, 2, u"Anders");
    Find<Controls::TControl>(f, u"fB_OK")->Click();
    // The refused OK leaves the form open, and this ends it. The typed values 5 and Anders must
    // then not reach the record.
    f.SetModalResult(Controls::mrCancel);
  });
  EXPECT_FALSE(MatchCustomers(customers));
  std::string notUnique = T(68);  // "%DUMMY%" is not in the test texts: the text alone
  EXPECT_EQ(BoxesWith(notUnique), 1);
  EXPECT_EQ(Text(UnicodeString(customers["2"]->id)), "");
  EXPECT_EQ(Text(UnicodeString(customers["2"]->txt)), "Gleich");
}

// A customer without number is found by its short name: given a short name
// of its own, it may stay without number.
TEST_F(ImportDialogs, ACustomerMayStayWithoutNumber) {
  // Three customers share one short name and only the first has a number. Renaming rows 2 and 3 is
  // enough, and row 1 keeps both its values.
  Cust("1", "5", "Gleich");
  Cust("2", "", "Gleich");
  Cust("3", "", "Gleich");
  ui.Answer(Platform::IDYES);
  ui.WhenShown(u"DLG_PCust", [&](Forms::TForm& f) {
    auto* grid = Find<Grids::TStringGrid>(f, u"StringGrid");
    grid->SetCells(3, 2, u"Anders");
    grid->SetCells(3, 3, u"Drittes");
    Find<Controls::TControl>(f, u"fB_OK")->Click();
  });
  EXPECT_TRUE(MatchCustomers(customers));
  // The question only: no row is refused for its empty number.
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::MessageDlg), 1);
  EXPECT_EQ(Text(UnicodeString(customers["2"]->id)), "");
  EXPECT_EQ(Text(UnicodeString(customers["2"]->txt)), "Anders");
  EXPECT_EQ(Text(UnicodeString(customers["3"]->txt)), "Drittes");
}

TEST_F(ImportDialogs, DecliningTheReconciliationGivesFalse) {
  Cust("1", "5", "A");
  // The same number with different short names is a clash too, so the question is asked; the
  // answer no must end the matching without showing a form.
  Cust("2", "5", "B");
  ui.Answer(Platform::IDNO);
  EXPECT_FALSE(MatchCustomers(customers));
  EXPECT_EQ(ui.CountCalls(Platform::UiCall::ShowModal), 0);
}

// --- import dialog ------------------------------------------------------------------------------

TEST_F(ImportDialogs, TheDefaultPatternOfTheFileSettingIsNoFile) {
  // Closes the dialog with OK without touching the file edit, so what gets judged is the value
  // that fresh settings put there.
  ui.AnswerModal(Controls::mrOk);
  VARD::CIniFile settings;
  BTL::GAuto_FormPtr<VARD::TDLG_IMPORT> dialog;
  EXPECT_FALSE(dialog->Execute(settings));
  EXPECT_EQ(BoxesWith(T(62)), 1);
}

TEST_F(ImportDialogs, AnEmptyEditDisablesStartAndCancelledOptionsKeepThePath) {
  // The file has to exist, so that the start gets past the import dialog and on to the options,
  // which are then cancelled.
  box.WriteFile("in/data.vard", "<VARDOLIN/>");
  const UnicodeString path = UnicodeString::FromUtf8(box.Path("in/data.vard"));
  bool startWhenEmpty = true;
  ui.WhenShown(u"DLG_IMPORT", [&](Forms::TForm& f) {
    auto* edit = Find<Stdctrls::TEdit>(f, u"fEdit_ImportFile");
    // The button is read between the two SetText calls because it follows the content of the edit:
    // disabled while empty, usable again once the path is in.
    edit->SetText(UnicodeString());
    startWhenEmpty = Find<Controls::TControl>(f, u"fBtn_StartImport")->Enabled();
    edit->SetText(path);
    Find<Controls::TControl>(f, u"fBtn_StartImport")->Click();
  });
  ui.CloseWith(u"DLG_PREFS", Controls::mrCancel);
  VARD::CIniFile settings;
  BTL::GAuto_FormPtr<VARD::TDLG_IMPORT> dialog;
  EXPECT_FALSE(dialog->Execute(settings));
  EXPECT_FALSE(startWhenEmpty);
  // Read through a new CIniFile, not through the settings object passed in, so this shows that the
  // path reached the file although Execute returned false.
  EXPECT_EQ(Text(VARD::CIniFile().LastImportFilePath), Text(path));
}

TEST_F(ImportDialogs, AnExistingVardFilePresetsItsExtension) {
  box.WriteFile("in/data.vard", "x");
  BTL::GAuto_FormPtr<VARD::TDLG_IMPORT> dialog;
  // An empty name stands for a file dialog left without a choice. SelectFile then returns an empty
  // string, not the path it was given.
  ui.ChooseFile(UnicodeString());
  EXPECT_EQ(Text(dialog->SelectFile(UnicodeString::FromUtf8(box.Path("in/data.vard")))), "");
  // Has to be an ASSERT, since the next line takes the last recorded call and needs one to exist.
  ASSERT_EQ(ui.CountCalls(Platform::UiCall::FileDialog), 1);
  EXPECT_EQ(Text(ui.calls.back().subject), "Select file");
}

// --- task kind ---------------------------------------------------------------------------------

class TaskKindDialog : public ImportDialogs {
 protected:
  // Two names are stored with blanks around them, to show that the dialog matches them against the
  // trimmed name in the settings.
  TaskKindDialog() {
    OfferTaskKinds(true);
    Exec("INSERT INTO DEVICE_TASK_KIND (K_ID, F_DSGN) VALUES (11, 'Prüfung'), (12, '  Wartung  '), "
         "(13, ' standard ')");
  }
  // Reads the settings anew on each call, so WriteSettings has to come before it. The id is
  // written only if the dialog is confirmed.
  bool Run(std::int64_t& id) {
    VARD::CIniFile settings;
    BTL::GAuto_FormPtr<VARD::TDLG_TaskKind> dialog;
    return dialog->Execute(id, settings);
  }
};

TEST_F(TaskKindDialog, APaddedNameIsPreselectedAndStoredTrimmed) {
  WriteSettings("Use task kinds=1\nLast task kind=Wartung\n");
  int preselected = -1;
  ui.WhenShown(u"DLG_TaskKind", [&](Forms::TForm& f) {
    preselected = Find<Stdctrls::TComboBox>(f, u"fCB_TaskKind")->ItemIndex();
    f.SetModalResult(Controls::mrOk);
  });
  std::int64_t id = 0;
  ASSERT_TRUE(Run(id));
  // Item 2 is the kind with id 12, whose stored name has two blanks on either side; the settings
  // name it without them, and the confirmed name is saved trimmed again.
  EXPECT_EQ(preselected, 2);
  EXPECT_EQ(id, 12);
  EXPECT_EQ(Text(VARD::CIniFile().LastTaskKind), "Wartung");
}

TEST_F(TaskKindDialog, TheHostsStandardKindAndNeverAskGiveMinusTwo) {
  WriteSettings("Use task kinds=1\nLast task kind=standard\n");
  ui.AnswerModal(Controls::mrOk);
  std::int64_t id = 0;
  ASSERT_TRUE(Run(id));
  // The entry matches row 13 of the table, yet the result is the constant and not 13: the standard
  // kind is not returned by its id.
  EXPECT_EQ(id, VARD::TDLG_TaskKind::kStandard);

  // Starts again with another kind chosen, so the standard result can come only from the check
  // box. Ticking it also switches the task kinds off in the saved settings.
  WriteSettings("Use task kinds=1\nLast task kind=Prüfung\n");
  ui.WhenShown(u"DLG_TaskKind", [&](Forms::TForm& f) {
    Find<Stdctrls::TCheckBox>(f, u"fCheckBox_NeverUseTask")->SetChecked(true);
    f.SetModalResult(Controls::mrOk);
  });
  ASSERT_TRUE(Run(id));
  EXPECT_EQ(id, VARD::TDLG_TaskKind::kStandard);
  EXPECT_FALSE(VARD::CIniFile().UseTaskKinds);
}

TEST_F(TaskKindDialog, CancelLeavesTheSettingsFileAsItWas) {
  WriteSettings("Use task kinds=1\nLast task kind=Wartung\n");
  const std::string before = IniText();
  // A value no kind has, so any write to the id on cancel would show.
  std::int64_t id = 99;
  EXPECT_FALSE(Run(id));
  EXPECT_EQ(id, 99);
  EXPECT_EQ(IniText(), before);
}

// --- tester info ---------------------------------------------------------------------------------

TEST_F(ImportDialogs, AProposedNameThatMayNotBeEditedCanOnlyBeConfirmed) {
  bool buttonEnabled = true, editEnabled = true, okEnabled = false;
  ui.WhenShown(u"DLG_TesterInfo", [&](Forms::TForm& f) {
    // The false passed to Execute locks both ways of changing the name, the edit and the employee
    // button. OK is usable from the start because a name is already there.
    buttonEnabled = Find<Controls::TControl>(f, u"B_Tester")->Enabled();
    editEnabled = Find<Controls::TControl>(f, u"E_Pruefer")->Enabled();
    okEnabled = Find<Controls::TControl>(f, u"fB_OK")->Enabled();
    Find<Controls::TControl>(f, u"fB_OK")->Click();
  });
  UnicodeString name = u"Meier", serial = u"unchanged";
  BTL::GAuto_FormPtr<VARD::TDLG_TesterInfo> dialog;
  ASSERT_TRUE(dialog->Execute(name, VARD::TDLG_TesterInfo::TesterName, false, serial));
  EXPECT_FALSE(buttonEnabled);
  EXPECT_FALSE(editEnabled);
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(Text(name), "Meier");
  EXPECT_EQ(Text(serial), "unchanged");
}

TEST_F(ImportDialogs, ABlankNameKeepsOkDisabledAndAnEmployeeWithoutFirstNameIsTheLastName) {
  Exec("INSERT INTO EMPLOYEE (K_ID, F_EMPLOYEE_NO, F_FIRST_NAME, F_LAST_NAME) VALUES (5, '5', '', 'Schulz')");
  // Queues employee 5 as the answer to the selection that the B_Tester button opens.
  hostDb.selections.push_back(5);
  bool okWhenBlank = true;
  ui.WhenShown(u"DLG_TesterInfo", [&](Forms::TForm& f) {
    // Blanks alone do not count as a name. The employee chosen next fills the edit and makes OK
    // usable; with an empty first name the result is Schulz, without a leading blank.
    Find<Stdctrls::TEdit>(f, u"E_Pruefer")->SetText(u"   ");
    okWhenBlank = Find<Controls::TControl>(f, u"fB_OK")->Enabled();
    Find<Controls::TControl>(f, u"B_Tester")->Click();
    Find<Controls::TControl>(f, u"fB_OK")->Click();
  });
  UnicodeString name, serial;
  BTL::GAuto_FormPtr<VARD::TDLG_TesterInfo> dialog;
  ASSERT_TRUE(dialog->Execute(name, VARD::TDLG_TesterInfo::TesterName, true, serial));
  EXPECT_FALSE(okWhenBlank);
  EXPECT_EQ(Text(name), "Schulz");
}

TEST_F(ImportDialogs, ModeZeroReturnsTheSerialNumberOnly) {
  ui.WhenShown(u"DLG_TesterInfo", [&](Forms::TForm& f) {
    Find<Stdctrls::TEdit>(f, u"E_SerialNo")->SetText(u"SN-42");
    Find<Controls::TControl>(f, u"fB_OK")->Click();
  });
  // The name is filled beforehand to show that this mode leaves it alone; only the serial number
  // is written back.
  UnicodeString name = u"Meier", serial;
  BTL::GAuto_FormPtr<VARD::TDLG_TesterInfo> dialog;
  ASSERT_TRUE(dialog->Execute(name, VARD::TDLG_TesterInfo::SerialNumber, true, serial));
  EXPECT_EQ(Text(serial), "SN-42");
  EXPECT_EQ(Text(name), "Meier");
}

}  // namespace
