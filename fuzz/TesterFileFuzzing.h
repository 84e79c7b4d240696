// Shared by the fuzz targets of the tester-file reader and converter: message
// boxes answered silently (the last text kept), and the parser platform kept
// up for the whole run, so that each load's own start-up and shut-down are
// cheap, as in a host that uses the parser itself.
#pragma once
#include <fstream>
#include <iterator>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "FuzzSupport.h"
#include "UiDriver.h"

namespace testerfuzz {

class QuietUi : public Platform::IUiDriver {
 public:
  int MessageBox(const UnicodeString& text, const UnicodeString&, unsigned) override {
    return Note(text);
  }
  int MessageDlg(const UnicodeString& text, Platform::TMsgDlgType,
                 Platform::TMsgDlgButtons) override {
    return Note(text);
  }
  UnicodeString last;
  int count = 0;

 private:
  int Note(const UnicodeString& text) {
    last = text;
    ++count;
    return Platform::IDOK;
  }
};

inline QuietUi& Session() {
  static QuietUi* ui = [] {
    fuzzsupport::Tree();
    xercesc::XMLPlatformUtils::Initialize();
    auto* u = new QuietUi;
    Platform::SetUiDriver(u);
    return u;
  }();
  return *ui;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testerfuzz
