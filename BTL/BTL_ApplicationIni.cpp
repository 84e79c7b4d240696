/*
 * Loads the application's settings into plain public fields and shares them through a single
 * cached instance. GetApplicationIni compares the current folder layout generation with the one
 * noted at the last read and rebuilds the instance when they differ. The constructor does all the
 * reading, so callers just use the fields.
 */
#include "BTL_ApplicationIni.h"

#include <memory>

#include "BTL_IniFile.h"
#include "BTL_Paths.h"
#include "FolderLayout.h"

namespace BTL {

namespace {
std::unique_ptr<CApplicationIni>& Instance() {
  static std::unique_ptr<CApplicationIni> app;
  return app;
}
// The installation the instance was read from.
unsigned g_readIn = 0;
}  // namespace

CApplicationIni::CApplicationIni() {
  CWIN_IniFile ini{UnicodeString()};
  ini.Open(u"Application", u"Application.ini", GetProductFolder());
  KernelName = ini.ReadString("KernelName", nullptr);
  Vendor = ini.ReadString("Vendor", nullptr);
  VendorEx = ini.ReadString("VendorEx", nullptr);
  VendorNo = ini.ReadInteger("VendorNo", 0);
  VendorURL = ini.ReadString("VendorURL", nullptr);
  AppVersion = ini.ReadInteger("AppVersion", 0);
  AppNo = ini.ReadInteger("AppNo", 0);
  AppName = ini.ReadString("AppName", nullptr);
  AppName_VerNo = ini.ReadString("AppName_VerNo", nullptr);
  AppFileName = ini.ReadString("AppFileName", nullptr);
  AppAttributes = ini.ReadString("AppAttributes", nullptr);
  // The default -1 lets a reader tell a missing key from a stored 0.
  MainFormOnTaskBar = ini.ReadInteger("MainFormOnTaskBar", -1);
  Title = ini.ReadString("Title", nullptr);
  HelpFile = ini.ReadString("HelpFile", nullptr);
  IB_ErrorHelpFile = ini.ReadString("IB_ErrorHelpFile", "IB_Error.chm");
  IconFile = ini.ReadString("IconFile", nullptr);
  DefaultDBFile = ini.ReadString("DefaultDBFile", nullptr);
  UserDataPath = ini.ReadString("UserDataPath", nullptr);
  // The digits are read as hexadecimal: "10" means 16.
  UserDataLocation = ini.ReadHexInteger("UserDataLocation", 0);
  UserDataSubPath = ini.ReadString("UserDataSubPath", nullptr);
  HomePageURL = ini.ReadString("HomePageURL", nullptr);
  NewsURL = ini.ReadString("NewsURL", nullptr);
  ForumURL = ini.ReadString("ForumURL", nullptr);
  SupportURL = ini.ReadString("SupportURL", nullptr);
  Extra = ini.ReadString("Extra", nullptr);
  ExtraURL = ini.ReadString("ExtraURL", nullptr);
  AutoURL = ini.ReadString("AutoURL", nullptr);
  ChangeInfoURL = ini.ReadString("ChangeInfoURL", nullptr);
  RemoteControlExe = ini.ReadString("RemoteControlExe", "TeamViewerQS.exe");
  RemoteControlCaption = ini.ReadString("RemoteControlCaption", "TeamViewer");
  ExternalAppInstallPath = ini.ReadString("ExternalAppInstallPath", nullptr);
  ExternalAppExe = ini.ReadString("ExternalAppExe", nullptr);
  ExternalAppParams = ini.ReadString("ExternalAppParams", nullptr);
  ExternalAppCaption = ini.ReadString("ExternalAppCaption", nullptr);
  // An explicit install path wins; otherwise it is cut from the program path, keeping the
  // delimiter. "D:\x\a.exe" has its last delimiter at 5 and gives "D:\x\", while a bare file name
  // gives 0 and leaves the path empty.
  if (ExternalAppInstallPath.IsEmpty() && !ExternalAppExe.IsEmpty())
    ExternalAppInstallPath =
        ExternalAppExe.SubString(1, ExternalAppExe.LastDelimiter(u"/\\:"));
}

const CApplicationIni& GetApplicationIni() {
  auto& app = Instance();
  if (!app || g_readIn != Platform::FolderLayoutGeneration()) {
    // The old instance is destroyed here, so a reference from an earlier call must not be kept
    // across a layout change. If the constructor throws, the pointer stays null and the next call
    // reads again.
    app.reset();
    app = std::make_unique<CApplicationIni>();
    g_readIn = Platform::FolderLayoutGeneration();
  }
  return *app;
}


}  // namespace BTL
