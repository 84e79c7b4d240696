// The add-in's "about" dialog: the tester picture, the testers served, the
// add-in's version and maker, the host version, the copyright and links to
// the web site and to mail. Hidden menus serve the support staff: Ctrl and a
// right click (or "y") open the folders of the add-in's files, Shift and a
// right click switch the support mode or mail the support file, and the mail
// image's menu mails a request or the support file.
#pragma once
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

class TINFO_DLG : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TINFO_DLG(Classes::TComponent* owner);
  ~TINFO_DLG() override;

  Extctrls::TPanel* fPnl_Top;
  Stdctrls::TLabel* fLbl_Hornak_compatible_AddIn;
  Stdctrls::TLabel* fLbl_Top;
  Extctrls::TImage* fImg_Icon_Application;
  Extctrls::TImage* fImg_Icon_HORNAK;
  Extctrls::TImage* fImg_Icon_Developer_Initials;
  Extctrls::TImage* fImg_TestDev;
  Stdctrls::TLabel* fLbl_AddInFor;
  Stdctrls::TLabel* fLbl_TesterName;
  Stdctrls::TLabel* fLbl_Manufacturer;
  Stdctrls::TLabel* fLbl_Version;
  Stdctrls::TLabel* fLbl_KernelVersion;
  Extctrls::TPanel* fPnl_Bottom;
  Stdctrls::TLabel* fLbl_CopyRight;
  Extctrls::TImage* fImg_WWW_HORNAK;
  Extctrls::TImage* fImg_Email_HORNAK;
  Extctrls::TImage* fImg_OverImage;
  Menus::TPopupMenu* fPopMenu_Menu1;
  Menus::TMenuItem* fMenuItem_IniFile1;
  Menus::TMenuItem* fMenuItem_LogFile1;
  Menus::TMenuItem* fMenuItem_DatFile1;
  Menus::TPopupMenu* fPopMenu_Menu2;
  Menus::TMenuItem* fMenuItem_Supportmode1;
  Menus::TMenuItem* fMenuItem_Supportfile1;
  Menus::TPopupMenu* fPopMenu_Menu3;
  Menus::TMenuItem* fMenuItem_MailAddInRequest;
  Menus::TMenuItem* fMenuItem_MailSupportData;

  // Fills the dialog (run by the constructor).
  virtual void InitContents();
  // Each empty text takes its numbered text.
  virtual void SetCaptionText(const UnicodeString& text);
  virtual void SetCompatibleText(const UnicodeString& text);
  virtual void SetAddInForText(const UnicodeString& text);
  virtual void SetWebHint(const UnicodeString& text);
  virtual void SetMailHint(const UnicodeString& text);
  // Sets the request mail's subject (empty: the default one) and its link.
  virtual void SetMailSubject(const UnicodeString& text);
  // Shows the dialog modally.
  virtual Controls::TModalResult Execute();

  void FormKeyPress(System::TObject* sender, System::WideChar& key);
  void FormMouseDown(System::TObject* sender, Controls::TMouseButton button,
                     Controls::TShiftState shift, int x, int y);
  void FormHide(System::TObject* sender);
  void fImg_OverImageClick(System::TObject* sender);
  void fImg_Icon_HORNAKMouseDown(System::TObject* sender, Controls::TMouseButton button,
                                 Controls::TShiftState shift, int x, int y);
  void fImg_Icon_HORNAKMouseUp(System::TObject* sender, Controls::TMouseButton button,
                               Controls::TShiftState shift, int x, int y);
  void fImg_WWW_HORNAKClick(System::TObject* sender);
  void fImg_Email_HORNAKMouseDown(System::TObject* sender, Controls::TMouseButton button,
                                  Controls::TShiftState shift, int x, int y);
  void fImg_Email_HORNAKClick(System::TObject* sender);
  void fMenuItem_IniFile1Click(System::TObject* sender);
  void fMenuItem_LogFile1Click(System::TObject* sender);
  void fMenuItem_DatFile1Click(System::TObject* sender);
  void fMenuItem_Supportmode1Click(System::TObject* sender);
  void fMenuItem_Supportfile1Click(System::TObject* sender);
  void fMenuItem_MailAddInRequestClick(System::TObject* sender);

  const UnicodeString& MailSubject() const { return mailSubject_; }
  const UnicodeString& RequestLink() const { return requestLink_; }
  bool SoundPlaying() const { return soundOn_; }
  // The help file of the form (the add-in's).
  const UnicodeString& HelpFile() const { return helpFile_; }

  // The addresses of the host product's maker.
  static const char16_t* const kWebSite;
  static const char16_t* const kInfoAddress;
  static const char16_t* const kSupportAddress;

 protected:
  // Whether the add-in's module carries the named resource.
  virtual bool HasModuleResource(const UnicodeString& name) const;

 private:
  void FillFromAddIn();
  void FillIcons();
  void FillPictures();
  // Before menu 2 opens: check mark and state from the settings file.
  void UpdateSupportMenu();
  void StartInfoSound();
  void StopInfoSound();
  // The host version is below the one with the new colours.
  bool OldHost() const;

  UnicodeString mailSubject_;
  UnicodeString requestLink_;
  bool soundOn_ = false;
  UnicodeString helpFile_;
  UnicodeString hostVersion_;
};
