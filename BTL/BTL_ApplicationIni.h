// The host application's settings file "Application.ini" (section
// "Application" in the product folder), read once per process.
#pragma once
#include "SysUtils.h"

namespace BTL {

class CApplicationIni {
 public:
  // Reads the whole file; a missing file leaves every field at its default.
  CApplicationIni();

  UnicodeString KernelName;
  UnicodeString Vendor;
  UnicodeString VendorEx;
  int VendorNo = 0;
  UnicodeString VendorURL;
  int AppVersion = 0;
  int AppNo = 0;
  UnicodeString AppName;
  UnicodeString AppName_VerNo;
  UnicodeString AppFileName;
  UnicodeString AppAttributes;
  int MainFormOnTaskBar = -1;
  UnicodeString Title;
  UnicodeString HelpFile;
  UnicodeString IB_ErrorHelpFile;
  UnicodeString IconFile;
  UnicodeString DefaultDBFile;
  UnicodeString UserDataPath;
  int UserDataLocation = 0;  // a special-folder number, stored in hexadecimal digits
  UnicodeString UserDataSubPath;
  UnicodeString HomePageURL;
  UnicodeString NewsURL;
  UnicodeString ForumURL;
  UnicodeString SupportURL;
  UnicodeString Extra;
  UnicodeString ExtraURL;
  UnicodeString AutoURL;
  UnicodeString ChangeInfoURL;
  UnicodeString RemoteControlExe;
  UnicodeString RemoteControlCaption;
  UnicodeString ExternalAppInstallPath;
  UnicodeString ExternalAppExe;
  UnicodeString ExternalAppParams;
  UnicodeString ExternalAppCaption;
};

// The one instance, read on the first call.
const CApplicationIni& GetApplicationIni();
// The instance is read again after the folder layout or the program file
// changed (a new installation of the test host).

}  // namespace BTL
