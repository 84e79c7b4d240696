/*
 * Builds the add-in's info dialog in code, fills it from the add-in, the host's link record and
 * the text table, and handles its mouse, key and menu actions. The constructor creates the
 * controls, connects the events, calls InitContents and then picks the colours by host version.
 * Popup menus lead to the add-in's files, the support mode and the mails. The support mail packs
 * the files into an archive and then opens a "mailto:" link naming it. The host version, the
 * prepared request link and the sound flag are kept in the form between events.
 */
#include "U_AWU_DLG_Info.h"

#include "AWE_FormCreator.h"
#include "AWU_AddIn.h"
#include "AWU_IniFile.h"
#include "AWU_SupportFile.h"
#include "AWU_SystemInfo.h"
#include "AWU_i18n.h"
#include "AppInfo.h"
#include "BTL_ApplicationIni.h"
#include "BTL_FormExtension.h"
#include "BTL_Paths.h"
#include "Resources.h"
#include "Shell.h"
#include "UiDriver.h"

VCL_DEFINE_CLASS(TINFO_DLG, Forms::TForm)

const char16_t* const TINFO_DLG::kWebSite = u"https://www.hornak.example/";
// Used for the request link that SetMailSubject builds; the support-file mail goes to the support
// address below.
const char16_t* const TINFO_DLG::kInfoAddress = u"info@hornak.example";
const char16_t* const TINFO_DLG::kSupportAddress = u"support@hornak.example";

namespace {

using System::Sysutils::IntToStr;
using System::Sysutils::StringReplace;
using System::Sysutils::rfReplaceAll;

constexpr Controls::TCursor crHandPoint = -21;
// Host versions from this one on (compared as text) get the new colours.
const char16_t* const kNewColoursVersion = u"8F04";
// Replaced by the archive's bare file name in the support mail's body and in the box shown before
// it.
const char16_t* const kFileNamePlaceholder = u"%FILENAME%";
const char16_t* const kSettingsSection = u"COMMUNICATION";
const char16_t* const kSupportModeKey = u"Support mode on";
const Graphics::TColor kLightGrey = Graphics::RGB(240, 240, 240);

UnicodeString Text(AWU::EIDS id) {
  // The table lives for this one lookup, so no text object is shared between calls.
  AWU::Ci18n texts;
  return texts.GetText(id);
}

// Font heights as the form stores them (negative: character height in
// pixels) become point sizes at 96 pixels per inch.
void SetFont(Controls::TControl* c, const char16_t* name, int height, Graphics::TFontStyles style,
             Graphics::TColor color) {
  const int pixels = height < 0 ? -height : height;
  c->Font().SetName(name);
  // Adding 48, half the divisor, rounds to the nearest point: height -13 gives (936 + 48) / 96 =
  // 10, where plain division would give 9; -16 gives 12.
  c->Font().SetSize((pixels * 72 + 48) / 96);
  c->Font().SetStyle(style);
  c->Font().SetColor(color);
}

Stdctrls::TLabel* MakeLabel(TINFO_DLG* form, Controls::TWinControl* parent, const char16_t* name,
                            int left, int top, int width, int height, Controls::TAlignment a) {
  auto* l = Controls::Make<Stdctrls::TLabel>(form, parent, name, left, top, width, height);
  l->SetAlignment(a);
  // The default for labels made here; those with a background colour of their own must switch it
  // off again.
  l->SetTransparent(true);
  return l;
}

Menus::TMenuItem* MakeItem(TINFO_DLG* form, Menus::TPopupMenu* menu, const char16_t* name,
                           const char16_t* caption, std::function<void(System::TObject*)> click) {
  // The form is passed as the owner, which by VCL rules frees the item with itself, so there is no
  // delete.
  auto* item = new Menus::TMenuItem(form);
  item->SetName(name);
  item->SetCaption(caption);
  item->OnClick = std::move(click);
  menu->Items().Add(item);
  return item;
}

Menus::TPopupMenu* MakeMenu(TINFO_DLG* form, const char16_t* name) {
  auto* m = new Menus::TPopupMenu(form);
  m->SetName(name);
  return m;
}

AWU::AAddIn& UtilityAddIn() {
  AWU::AAddIn* a = AWU::AAddIn::Utility();
  // For callers that cannot go on without the add-in. InitContents and the support-file handler
  // catch this; code that can do without the add-in asks AAddIn::Utility() itself and tests for
  // null.
  if (!a) throw System::Exception(u"no add-in");
  return *a;
}

// The add-in's caption from after its first " - " (all of it without one).
UnicodeString CaptionAfterDash() {
  AWU::AAddIn* a = AWU::AAddIn::Utility();
  const UnicodeString caption = a ? a->GetCaption() : UnicodeString();
  const UnicodeString dash = u" - ";
  const int at = caption.Pos(dash);
  // Pos counts from 1 and gives 0 when nothing is found. For "ABC - Tester" it gives 4, so the
  // copy starts at 4 + 3 = 7, the "T". The length passed is more than what is left, and SubString
  // stops at the end.
  return at ? caption.SubString(at + dash.Length(), caption.Length()) : caption;
}

UnicodeString DefaultMailSubject() { return Text(AWU::idsInfoMailSubjectWord) + u" " + CaptionAfterDash(); }

void ShowBox(const UnicodeString& text, unsigned icon) {
  Platform::MessageBox(text, Platform::ApplicationTitle(), Platform::MB_OK | icon);
}

// The system-information block of the support mail.
UnicodeString SystemInformation() {
  // Reads the system anew at each call. A value that is not known leaves its line with the label
  // alone, except the processor count, which then shows -1. The line breaks survive the link
  // because MailtoLink encodes them.
  const AWU::CSystemInfo info;
  return UnicodeString(u"\n\n\nSystem information:\n") + u"    Operating system: " +
         info.GetOSName() + u"\n" + u"    Edition: " + info.GetEdition() + u"\n" +
         u"    Service Pack: " + info.GetServicePack() + u"\n" + u"    Bus width: " +
         info.GetBusWidth() + u"\n" + u"    Processors number: " +
         IntToStr(info.GetProcessorCount()) + u"\n";
}

}  // namespace

TINFO_DLG::TINFO_DLG(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"INFO_DLG");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(368);
  SetClientHeight(344);
  SetColor(Graphics::clWhite);
  SetFont(this, u"Tahoma", -13, 0, Graphics::clWindowText);
  // Lets the form see keys before the focused control does; FormKeyPress depends on it.
  SetKeyPreview(true);

  fPnl_Top = Controls::Make<Extctrls::TPanel>(this, this, u"fPnl_Top", 0, 0, 368, 38);
  fPnl_Top->SetAlign(Controls::alTop);
  fPnl_Top->SetBevelOuter(Extctrls::bvNone);
  fLbl_Hornak_compatible_AddIn = MakeLabel(this, fPnl_Top, u"fLbl_Hornak_compatible_AddIn", -8, 1,
                                           376, 16, Controls::taCenter);
  SetFont(fLbl_Hornak_compatible_AddIn, u"Arial", -13, 0, Graphics::clNavy);
  fLbl_Top = MakeLabel(this, fPnl_Top, u"fLbl_Top", -8, 17, 376, 20, Controls::taCenter);
  fLbl_Top->SetLayout(Stdctrls::tlCenter);
  SetFont(fLbl_Top, u"Arial", -16, Graphics::fsBold, Graphics::clWindowText);
  fImg_Icon_Application =
      Controls::Make<Extctrls::TImage>(this, fPnl_Top, u"fImg_Icon_Application", 1, 3, 32, 32);
  fImg_Icon_HORNAK = Controls::Make<Extctrls::TImage>(this, fPnl_Top, u"fImg_Icon_HORNAK", 322, 3, 35, 32);
  fImg_Icon_HORNAK->SetAnchors(Controls::akTop | Controls::akRight);
  fImg_Icon_HORNAK->SetStretch(true);
  fImg_Icon_HORNAK->SetPicture(u"HORNAK logo");
  fImg_Icon_Developer_Initials = Controls::Make<Extctrls::TImage>(
      this, fPnl_Top, u"fImg_Icon_Developer_Initials", 314, 3, 52, 32);
  fImg_Icon_Developer_Initials->SetAnchors(Controls::akTop | Controls::akRight);
  // Shown while the mouse button is held on the logo, whose place it overlaps.
  fImg_Icon_Developer_Initials->SetVisible(false);

  // Starts without a picture, which is what FillPictures looks for. The label made next shares its
  // top left corner.
  fImg_TestDev = Controls::Make<Extctrls::TImage>(this, this, u"fImg_TestDev", 8, 48, 353, 193);
  // Wide enough for the longest word of its text ("Add-in").
  fLbl_AddInFor = MakeLabel(this, this, u"fLbl_AddInFor", 8, 48, 56, 38, Controls::taLeftJustify);
  fLbl_AddInFor->SetWordWrap(true);
  SetFont(fLbl_AddInFor, u"Arial", -16, Graphics::fsBold, Graphics::clWindowText);
  // The lines below the tester picture keep their distance to the form's
  // bottom: they move down as the form grows for more testers' names and up
  // as it shrinks without a picture.
  fLbl_TesterName = MakeLabel(this, this, u"fLbl_TesterName", 0, 241, 368, 22, Controls::taCenter);
  // A transparent label would not show the background colour that the end of the constructor gives
  // it.
  fLbl_TesterName->SetTransparent(false);
  SetFont(fLbl_TesterName, u"Arial", -16, Graphics::fsBold, Graphics::clNavy);
  fLbl_Manufacturer = MakeLabel(this, this, u"fLbl_Manufacturer", 0, 262, 368, 22, Controls::taCenter);
  SetFont(fLbl_Manufacturer, u"Arial", -16, 0, Graphics::clBlue);
  // Wide enough for the version with its month and year.
  fLbl_Version = MakeLabel(this, this, u"fLbl_Version", 8, 290, 230, 16, Controls::taLeftJustify);
  fLbl_KernelVersion =
      MakeLabel(this, this, u"fLbl_KernelVersion", 277, 290, 84, 16, Controls::taRightJustify);
  for (Stdctrls::TLabel* l : {fLbl_Version, fLbl_KernelVersion}) {
    SetFont(l, u"Arial", -13, 0, Graphics::clWindowText);
    l->SetTransparent(false);
    l->SetColor(kLightGrey);
  }
  for (Stdctrls::TLabel* l : {fLbl_TesterName, fLbl_Manufacturer, fLbl_Version, fLbl_KernelVersion})
    l->SetAnchors(Controls::akLeft | Controls::akBottom);

  fPnl_Bottom = Controls::Make<Extctrls::TPanel>(this, this, u"fPnl_Bottom", 0, 313, 368, 31);
  fPnl_Bottom->SetAlign(Controls::alBottom);
  fPnl_Bottom->SetBevelOuter(Extctrls::bvNone);
  fPnl_Bottom->SetBevelInner(Extctrls::bvLowered);
  fLbl_CopyRight = MakeLabel(this, fPnl_Bottom, u"fLbl_CopyRight", 0, 0, 368, 31, Controls::taCenter);
  fLbl_CopyRight->SetAlign(Controls::alClient);
  fLbl_CopyRight->SetLayout(Stdctrls::tlCenter);
  fLbl_CopyRight->SetTransparent(false);
  SetFont(fLbl_CopyRight, u"Arial", -16, 0, Graphics::clBlue);
  fImg_WWW_HORNAK = Controls::Make<Extctrls::TImage>(this, fPnl_Bottom, u"fImg_WWW_HORNAK", 0, -1, 60, 33);
  fImg_WWW_HORNAK->SetCursor(crHandPoint);
  fImg_WWW_HORNAK->SetShowHint(true);
  fImg_Email_HORNAK =
      Controls::Make<Extctrls::TImage>(this, fPnl_Bottom, u"fImg_Email_HORNAK", 307, 0, 60, 33);
  fImg_Email_HORNAK->SetCursor(crHandPoint);
  fImg_Email_HORNAK->SetShowHint(true);

  // Transparent and made after the form's other labels and pictures, so it lies over them. The
  // size here is provisional: InitContents stretches it over the client area so that it receives
  // the clicks. By VCL rules the panels, being windowed, stay above it and their icons can still
  // be clicked.
  fImg_OverImage = Controls::Make<Extctrls::TImage>(this, this, u"fImg_OverImage", 0, 38, 368, 8);
  fImg_OverImage->SetTransparent(true);

  fPopMenu_Menu1 = MakeMenu(this, u"fPopMenu_Menu1");
  fMenuItem_IniFile1 = MakeItem(this, fPopMenu_Menu1, u"fMenuItem_IniFile1", u"Ini-File",
                                [this](System::TObject* s) { fMenuItem_IniFile1Click(s); });
  fMenuItem_LogFile1 = MakeItem(this, fPopMenu_Menu1, u"fMenuItem_LogFile1", u"Log-File",
                                [this](System::TObject* s) { fMenuItem_LogFile1Click(s); });
  fMenuItem_DatFile1 = MakeItem(this, fPopMenu_Menu1, u"fMenuItem_DatFile1", u"Dat-File",
                                [this](System::TObject* s) { fMenuItem_DatFile1Click(s); });
  fPopMenu_Menu2 = MakeMenu(this, u"fPopMenu_Menu2");
  fMenuItem_Supportmode1 = MakeItem(this, fPopMenu_Menu2, u"fMenuItem_Supportmode1", u"Support mode",
                                    [this](System::TObject* s) { fMenuItem_Supportmode1Click(s); });
  fMenuItem_Supportfile1 =
      MakeItem(this, fPopMenu_Menu2, u"fMenuItem_Supportfile1", u"E-Mail - Support file",
               [this](System::TObject* s) { fMenuItem_Supportfile1Click(s); });
  fPopMenu_Menu3 = MakeMenu(this, u"fPopMenu_Menu3");
  fMenuItem_MailAddInRequest =
      MakeItem(this, fPopMenu_Menu3, u"fMenuItem_MailAddInRequest", u"E-Mail - Addin request",
               [this](System::TObject* s) { fMenuItem_MailAddInRequestClick(s); });
  // Shares its handler with the support-file item of the second menu, but UpdateSupportMenu does
  // not touch this one, so it can be used whether the support mode is on or off.
  fMenuItem_MailSupportData =
      MakeItem(this, fPopMenu_Menu3, u"fMenuItem_MailSupportData", u"E-Mail - Support data",
               [this](System::TObject* s) { fMenuItem_Supportfile1Click(s); });

  OnKeyPress = [this](System::TObject* s, System::WideChar& k) { FormKeyPress(s, k); };
  OnHide = [this](System::TObject* s) { FormHide(s); };
  // One handler serves the form and the image that covers it, since the image would otherwise keep
  // the presses to itself. Both report the same coordinates because InitContents puts the image at
  // 0, 0.
  auto formMouseDown = [this](System::TObject* s, Controls::TMouseButton b, Controls::TShiftState sh,
                              int x, int y) { FormMouseDown(s, b, sh, x, y); };
  OnMouseDown = formMouseDown;
  fImg_OverImage->OnMouseDown = formMouseDown;
  fImg_OverImage->OnClick = [this](System::TObject* s) { fImg_OverImageClick(s); };
  fImg_Icon_HORNAK->OnMouseDown = [this](System::TObject* s, Controls::TMouseButton b,
                                         Controls::TShiftState sh, int x, int y) {
    fImg_Icon_HORNAKMouseDown(s, b, sh, x, y);
  };
  fImg_Icon_HORNAK->OnMouseUp = [this](System::TObject* s, Controls::TMouseButton b,
                                       Controls::TShiftState sh, int x, int y) {
    fImg_Icon_HORNAKMouseUp(s, b, sh, x, y);
  };
  fImg_WWW_HORNAK->OnClick = [this](System::TObject* s) { fImg_WWW_HORNAKClick(s); };
  fImg_Email_HORNAK->OnMouseDown = [this](System::TObject* s, Controls::TMouseButton b,
                                          Controls::TShiftState sh, int x, int y) {
    fImg_Email_HORNAKMouseDown(s, b, sh, x, y);
  };
  fImg_Email_HORNAK->OnClick = [this](System::TObject* s) { fImg_Email_HORNAKClick(s); };

  // Needs the controls made above and runs before hostVersion_ is read, so nothing called from it
  // may rely on OldHost.
  InitContents();

  AW::AAddIn* addIn = AW::AAddIn::Instance();
  // Without an add-in the version is empty, which sorts before any text, so the dialog takes the
  // old host's look.
  hostVersion_ = addIn ? addIn->GetAppVersionNo() : UnicodeString();
  if (OldHost()) {
    fPnl_Top->SetColor(Graphics::RGB(203, 229, 254));
    fLbl_CopyRight->SetColor(Graphics::RGB(203, 229, 254));
    fLbl_TesterName->SetColor(Graphics::RGB(235, 245, 250));
  } else {
    fPnl_Top->SetColor(Graphics::RGB(254, 200, 118));
    fLbl_CopyRight->SetColor(Graphics::RGB(254, 200, 118));
    fLbl_TesterName->SetColor(Graphics::RGB(255, 228, 177));
    // Newer hosts do without the logo, and fImg_Icon_HORNAKMouseUp tests OldHost as well so that
    // it does not bring it back.
    fImg_Icon_HORNAK->SetVisible(false);
  }
}

// Covers a dialog destroyed without being hidden first; stopping twice does no harm.
TINFO_DLG::~TINFO_DLG() { StopInfoSound(); }

// Text order, character by character: "8E12" is old because "E" comes before "F", while "8F04"
// itself already counts as new.
bool TINFO_DLG::OldHost() const { return hostVersion_ < UnicodeString(kNewColoursVersion); }

// The two fixed names are answered without a lookup; a name such as "IMG_DEVLOGO" counts only if
// the program's bitmap resources have it.
bool TINFO_DLG::HasModuleResource(const UnicodeString& name) const {
  // The add-in module carries the tester's picture and its main icon; other
  // pictures may be among the program's bitmap resources.
  return name == u"IMG_TESTER" || name == u"MAINICON" || Platform::FindBitmapResource(name);
}

// --- filling --------------------------------------------------------------------------------

void TINFO_DLG::FillFromAddIn() {
  // Throws without an add-in, before any label is changed; InitContents reports it. A later
  // exception leaves the labels set so far as they are.
  AWU::AAddIn& a = UtilityAddIn();
  helpFile_ = a.GetHelpFileName();
  fLbl_CopyRight->SetCaption(a.GetCopyrightText());
  const System::TDateTime fileDate = a.GetFileDate();
  fLbl_Version->SetCaption(u" Version: " + a.GetFileVersion() + u"  (" +
                           System::Sysutils::FormatDateTime(u"mmm", fileDate) + u", " +
                           System::Sysutils::FormatDateTime(u"yyyy", fileDate) + u") ");
  fLbl_KernelVersion->SetCaption(u" (ZQ" + a.GetAppVersionNo() + u") ");

  // One model per line: "A;B;C" becomes "A,", "B," and "C" on three lines. An empty list still
  // counts as one line.
  const UnicodeString testers = StringReplace(a.GetSupportedModels(), u";", u",\n", rfReplaceAll);
  int lines = 1;
  for (char16_t c : testers.view())
    if (c == u'\n') ++lines;
  // Read before the caption and the form's height change, because the label is anchored to the
  // bottom and moves when the form grows.
  const int labelHeight = fLbl_TesterName->Height(), labelTop = fLbl_TesterName->Top();
  fLbl_TesterName->SetCaption(testers);
  // Three lines at a label height of 22 make the form 2 * 22 = 44 pixels taller, which pushes the
  // bottom-anchored lines down by 44.
  SetClientHeight(ClientHeight() + (lines - 1) * labelHeight);
  // Puts the label back at its old top, so that it fills the space just gained instead of moving
  // down with the lines below it. Three lines get 3 * (22 - 3) = 57 pixels.
  fLbl_TesterName->SetBounds(fLbl_TesterName->Left(), labelTop, fLbl_TesterName->Width(),
                             lines * (labelHeight - 3));

  fLbl_Manufacturer->SetCaption(a.GetCompanyName());
}

void TINFO_DLG::FillIcons() {
  const AW::HostLinkRecord* record = AW::GetLinkRecord();
  // Without a link record the host's name is empty and the caption is just " - AddIn".
  const UnicodeString hostName = record ? record->HostTitle : UnicodeString();
  fLbl_Top->SetCaption(hostName + u" - AddIn");

  const UnicodeString exe = Platform::ApplicationExeName();
  const UnicodeString configured = BTL::GetApplicationIni().IconFile;
  // The program's own file is the default. A configured file replaces it, taken as it stands if it
  // begins with "/" and otherwise relative to the product folder: "icons/a.ico" is looked for
  // below that folder.
  UnicodeString iconFile = exe;
  if (!configured.IsEmpty() && configured != exe)
    iconFile = configured.Pos(u'/') == 1 ? configured : BTL::GetProductFolder() + configured;
  // A zero result counts as no icon, and the image is hidden instead of keeping an empty place.
  if (BTL::ExtractAppIcon(iconFile, 0) != 0) {
    fImg_Icon_Application->SetPicture(iconFile);
    fImg_Icon_Application->SetVisible(true);
  } else {
    fImg_Icon_Application->SetVisible(false);
  }
  fImg_Icon_Application->SetHint(hostName);

  // Sets the window's icon only if it has none yet and its border style is one of the two named
  // here; the constructor chose bsSingle.
  if (Icon() == 0 && (BorderStyle() == Forms::bsSingle || BorderStyle() == Forms::bsSizeable)) {
    AWU::AAddIn* a = AWU::AAddIn::Utility();
    if ((HasModuleResource(u"ADDINICON") || HasModuleResource(u"MAINICON")) && a)
      SetIcon(a->GetAddInIcon());
  }
}

void TINFO_DLG::FillPictures() {
  // A picture that is already there is kept.
  if (fImg_TestDev->Picture().IsEmpty()) {
    AWU::AAddIn* a = AWU::AAddIn::Utility();
    const UnicodeString image = a ? a->GetDocsPath(true) + u"Image.bmp" : UnicodeString();
    if (HasModuleResource(u"IMG_TESTER")) {
      fImg_TestDev->SetPicture(u"IMG_TESTER");
    } else if (AWU::FileExists(image)) {
      fImg_TestDev->SetPicture(image);
    } else {
      fLbl_AddInFor->SetCaption(u"AddIn:");
      SetClientHeight(ClientHeight() - (fImg_TestDev->Height() - fLbl_AddInFor->Height()));
    }
  }
  // Optional: without this resource the image that replaces the logo during a press stays empty.
  if (HasModuleResource(u"IMG_DEVLOGO")) fImg_Icon_Developer_Initials->SetPicture(u"IMG_DEVLOGO");
}

void TINFO_DLG::InitContents() {
  // A failure here is shown in a box and the dialog still opens; the steps after the try cope with
  // a missing add-in themselves.
  try {
    FillFromAddIn();
  } catch (const std::exception& e) {
    // The library's exception carries its text as a UnicodeString; other standard exceptions have
    // only what(), which is read as UTF-8.
    const auto* ex = dynamic_cast<const System::Exception*>(&e);
    const UnicodeString message = ex ? ex->Message : UnicodeString::FromUtf8(e.what());
    ShowBox(Text(AWU::idsInfoFillFailed) + u" " + message, Platform::MB_ICONERROR);
  }
  FillIcons();
  FillPictures();

  AWU::AAddIn* a = AWU::AAddIn::Utility();
  SetCaptionText(Text(AWU::idsInfoCaptionWord) + u" " + (a ? a->GetShortName() : UnicodeString()) +
                 u" - AddIn");
  SetMailSubject(DefaultMailSubject());
  // An empty text makes this setter and the ones after it fall back to the text table's default.
  SetCompatibleText(UnicodeString());
  SetAddInForText(UnicodeString());
  SetWebHint(UnicodeString());
  SetMailHint(UnicodeString());
  // Must come last: the steps before it can change the form's height, and the image has to cover
  // the final size.
  fImg_OverImage->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

// Empty text brings back the default caption, so a caller can undo its own text without knowing
// the default.
void TINFO_DLG::SetCaptionText(const UnicodeString& text) {
  SetCaption(text.IsEmpty() ? Text(AWU::idsInfoCaption) : text);
}

void TINFO_DLG::SetCompatibleText(const UnicodeString& text) {
  fLbl_Hornak_compatible_AddIn->SetCaption(text.IsEmpty() ? Text(AWU::idsInfoCompatible) : text);
}

void TINFO_DLG::SetAddInForText(const UnicodeString& text) {
  // The colon is added here, so callers pass the text without one.
  fLbl_AddInFor->SetCaption((text.IsEmpty() ? Text(AWU::idsInfoAddInFor) : text) + u":");
}

void TINFO_DLG::SetWebHint(const UnicodeString& text) {
  fImg_WWW_HORNAK->SetHint(text.IsEmpty() ? Text(AWU::idsInfoWebHint) : text);
}

void TINFO_DLG::SetMailHint(const UnicodeString& text) {
  fImg_Email_HORNAK->SetHint(text.IsEmpty() ? Text(AWU::idsInfoMailHint) : text);
}

void TINFO_DLG::SetMailSubject(const UnicodeString& text) {
  // The subject and the link change together. The link is built now, with the subject encoded by
  // MailtoLink, so the menu item has only to open it; setting mailSubject_ elsewhere would leave
  // the old subject in the link.
  mailSubject_ = text.IsEmpty() ? DefaultMailSubject() : text;
  requestLink_ = AWU::MailtoLink(kInfoAddress, {{u"subject", mailSubject_}});
}

// Runs the dialog modally; a key or a click that calls Close ends it.
Controls::TModalResult TINFO_DLG::Execute() { return ShowModal(); }

// --- user actions ---------------------------------------------------------------------------

void TINFO_DLG::FormKeyPress(System::TObject*, System::WideChar& key) {
  // 27 is Escape and 13 is Enter. The small "y" opens the file menu at position 0, 0, as a key
  // press has no mouse position; a capital "Y" does nothing.
  if (key == 27 || key == 13) {
    Close();
  } else if (key == u'y') {
    fPopMenu_Menu1->Popup(0, 0);
  }
}

void TINFO_DLG::FormMouseDown(System::TObject*, Controls::TMouseButton button,
                              Controls::TShiftState shift, int x, int y) {
  if (button != Controls::mbRight) return;
  // Keeps just the three modifier keys, so that a mouse button in the shift state does not upset
  // the comparisons. They ask for exactly one key: Ctrl alone opens the file menu, Shift alone the
  // support menu, and Ctrl with Shift neither.
  const Controls::TShiftState keys = shift & (Controls::ssShift | Controls::ssAlt | Controls::ssCtrl);
  if (keys == Controls::ssCtrl) {
    // Popup takes a screen position, so the form's own is added: a form at 100 and a press at 50
    // give 154 with the 4 pixels of offset.
    fPopMenu_Menu1->Popup(Left() + x + 4, Top() + y + 4);
  } else if (keys == Controls::ssShift) {
    // Has to run before the menu opens, so that its check mark and enabled items follow the
    // settings as they are now.
    UpdateSupportMenu();
    fPopMenu_Menu2->Popup(Left() + x + 4, Top() + y + 4);
  }
}

void TINFO_DLG::FormHide(System::TObject*) { StopInfoSound(); }

// The image covers the form's free area, so a click there closes the dialog.
void TINFO_DLG::fImg_OverImageClick(System::TObject*) { Close(); }

void TINFO_DLG::fImg_Icon_HORNAKMouseDown(System::TObject*, Controls::TMouseButton,
                                          Controls::TShiftState, int, int) {
  // The press swaps the logo for the developer's picture, and the release swaps them back.
  fImg_Icon_HORNAK->SetVisible(false);
  fImg_Icon_Developer_Initials->SetVisible(true);
  StartInfoSound();
}

void TINFO_DLG::fImg_Icon_HORNAKMouseUp(System::TObject*, Controls::TMouseButton,
                                        Controls::TShiftState, int, int) {
  // Releasing the button does not stop the sound; that is left to FormHide and the destructor.
  if (OldHost()) fImg_Icon_HORNAK->SetVisible(true);
  fImg_Icon_Developer_Initials->SetVisible(false);
}

void TINFO_DLG::fImg_WWW_HORNAKClick(System::TObject*) { Platform::ShellOpen(kWebSite); }

void TINFO_DLG::fImg_Email_HORNAKMouseDown(System::TObject*, Controls::TMouseButton button,
                                           Controls::TShiftState, int x, int y) {
  if (button != Controls::mbLeft) return;
  // The press is relative to the icon, which is relative to the panel, so both offsets and the
  // form's are added: a form at 100, a panel at 0, an icon at 307 and a press at 10 give 100 + 0 +
  // 307 + 10 + 4 = 421.
  fPopMenu_Menu3->Popup(Left() + fPnl_Bottom->Left() + fImg_Email_HORNAK->Left() + x + 4,
                        Top() + fPnl_Bottom->Top() + fImg_Email_HORNAK->Top() + y + 4);
}

// Nothing is left to do on the click, as the press has already opened the menu.
void TINFO_DLG::fImg_Email_HORNAKClick(System::TObject*) {}

// This handler and the two after it ask the add-in for the file name at each click, so they follow
// a change of path.
void TINFO_DLG::fMenuItem_IniFile1Click(System::TObject*) {
  AWU::ShowFileInFolder(UtilityAddIn().GetIniFileName());
}

void TINFO_DLG::fMenuItem_LogFile1Click(System::TObject*) {
  AWU::ShowFileInFolder(UtilityAddIn().GetLogFileName());
}

void TINFO_DLG::fMenuItem_DatFile1Click(System::TObject*) {
  AWU::ShowFileInFolder(UtilityAddIn().GetDatFileName());
}

void TINFO_DLG::UpdateSupportMenu() {
  AWU::CIniFile settings;
  // The key's presence decides whether the mode is offered at all. If it is there, its value sets
  // the check mark and decides whether the support file can be sent from this menu.
  if (settings.ValueExists(kSettingsSection, kSupportModeKey)) {
    settings.Load();
    fMenuItem_Supportmode1->SetChecked(settings.SupportModeOn);
    fMenuItem_Supportfile1->SetEnabled(settings.SupportModeOn);
  } else {
    fMenuItem_Supportmode1->SetChecked(false);
    fMenuItem_Supportmode1->SetEnabled(false);
    fMenuItem_Supportfile1->SetEnabled(false);
  }
}

void TINFO_DLG::fMenuItem_Supportmode1Click(System::TObject*) {
  AWU::CIniFile settings;
  // Loaded first so that the save starts from the stored settings and not from the defaults of a
  // new object.
  settings.Load();
  // Turns round the check mark that UpdateSupportMenu set as the menu opened. The mark is not
  // changed here; the next opening reads it from the settings again.
  settings.SetSupportMode(!fMenuItem_Supportmode1->Checked());
  settings.Save();
}

void TINFO_DLG::fMenuItem_Supportfile1Click(System::TObject*) {
  try {
    AWU::AAddIn& a = UtilityAddIn();
    Classes::TStringList files;
    // Added first on purpose of order: PackSupportFiles keeps the first of several files with the
    // same name, so the add-in's own additions win over the three standard files.
    a.AddSupportFiles(files);
    files.Add(a.GetIniFileName());
    files.Add(a.GetLogFileName());
    files.Add(a.GetDatFileName());
    // A fixed name on the desktop, so each new archive takes the place of the previous one.
    const UnicodeString archive = BTL::IncludeTrailingBackslash(BTL::GetUserShellFolder(u"Desktop")) +
                                  a.GetBaseName(false) + u".hsf";
    const AWU::CSupportArchive packed =
        AWU::PackSupportFiles(files, archive, AWU::SystemTempFolder());
    // Only a failure with a reason gets a box. Without one, for example when none of the listed
    // files exists, the handler ends quietly and no mail is opened.
    if (!packed.created) {
      if (!packed.failure.IsEmpty())
        ShowBox(Text(AWU::idsSupportFileFailed) + u" " + packed.failure, Platform::MB_ICONWARNING);
      return;
    }

    // The texts show the bare name, while the link needs the full path.
    const UnicodeString fileName = AWU::FileNameOf(archive);
    const UnicodeString subject = Text(AWU::idsSupportMailSubjectWord) + u" " + CaptionAfterDash();
    const UnicodeString body =
        SystemInformation() +
        StringReplace(Text(AWU::idsSupportMailBody), kFileNamePlaceholder, fileName, rfReplaceAll);
    // The "mailto:" standard defines no field for attachments, so a mail program may ignore both
    // of these. The path goes out under two names, and the body and the box name the file too.
    const UnicodeString link = AWU::MailtoLink(
        kSupportAddress,
        {{u"subject", subject}, {u"body", body}, {u"attachment", archive}, {u"attach", archive}});
    // Comes before the link is opened, so the user has read the file's name when the mail program
    // appears.
    ShowBox(StringReplace(Text(AWU::idsSupportMailInfo), kFileNamePlaceholder, fileName, rfReplaceAll),
            Platform::MB_ICONINFORMATION);
    Platform::ShellOpen(link);
  } catch (...) {
    // Also reached when UtilityAddIn finds no add-in. The exception's own text is not shown, and
    // the box gives the general message alone.
    ShowBox(Text(AWU::idsSupportFileFailed), Platform::MB_ICONWARNING);
  }
}

void TINFO_DLG::fMenuItem_MailAddInRequestClick(System::TObject*) {
  // Opens the link as SetMailSubject last built it.
  Platform::ShellOpen(requestLink_);
}

// --- the info sound -------------------------------------------------------------------------

void TINFO_DLG::StartInfoSound() {
  // Repeated presses on the logo leave a started sound alone.
  if (soundOn_) return;
  // The module carries no sound resource here; the loop has nothing to play.
  soundOn_ = true;
}

void TINFO_DLG::StopInfoSound() {
  // Makes the call harmless when nothing was started, as when FormHide and then the destructor
  // both call it.
  if (!soundOn_) return;
  soundOn_ = false;
}

namespace {
// Hands the form class to the host; the info command makes its own dialog.
TINFO_DLG* g_infoDlg = nullptr;
// A namespace-scope object, so its constructor runs during static initialisation, without a call
// from the dialog's code. It keeps to the pointer above, which must therefore outlive it.
const AWE::GAuto_FormCreator<TINFO_DLG> g_infoCreator(&g_infoDlg);
}  // namespace
