// Shared by the fuzz targets of the tester-file reader and converter: message
// boxes answered silently (the last text kept), the parser platform kept up
// for the whole run, so that each load's own start-up and shut-down are
// cheap, as in a host that uses the parser itself, and the check that what
// the reader took in survives an export and a second reading.
#pragma once
#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "FuzzSupport.h"
#include "UiDriver.h"
#include "VARD_FileXML.h"
#include "VARD_IniFile.h"
#include "VARD_Xml_Export.h"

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

// The texts of a record that the export writes in its old layout (which
// carries every field the reader reads), one string per record; nothing for
// the kinds the export does not write.
inline std::string ExportedFields(const VARD::CStr_DBBase& r) {
  using namespace VARD;
  std::string out = std::to_string(r.GetTypeCode());
  auto add = [&out](std::initializer_list<const AnsiString*> fields) {
    for (const AnsiString* f : fields) {
      out += '\x01';
      out += f->view();
    }
  };
  add({&r.id, &r.txt});
  switch (r.GetTypeCode()) {
    case rtCustomer: {
      const auto& c = static_cast<const CStr_CUSTOMER&>(r);
      add({&c.firstname, &c.lastname, &c.phone, &c.handy, &c.fax, &c.mail, &c.homepage, &c.notice,
           &c.street, &c.zip, &c.city, &c.country});
      return out;
    }
    case rtProperty:
    case rtPlane: {
      const CLocationTexts& l =
          r.GetTypeCode() == rtProperty
              ? static_cast<const CLocationTexts&>(static_cast<const CStr_PROPERTY&>(r))
              : static_cast<const CLocationTexts&>(static_cast<const CStr_PLANE&>(r));
      add({&l.notice, &l.street, &l.zip, &l.city, &l.country, &l.area});
      return out;
    }
    case rtBuilding: {
      const auto& b = static_cast<const CStr_BUILDING&>(r);
      add({&b.mains, &b.mainsvoltage, &b.mainsfrequency, &b.meternumber, &b.meterreading, &b.system,
           &b.electricalutility, &b.notice, &b.street, &b.zip, &b.city, &b.country, &b.area});
      return out;
    }
    case rtRoom: {
      const auto& m = static_cast<const CStr_ROOM&>(r);
      add({&m.length, &m.width, &m.height, &m.areagross, &m.areanet, &m.volumegross, &m.volumenet,
           &m.flooringtype, &m.flooringmanufacturer, &m.flooringidentity, &m.flooringcolor,
           &m.notice});
      return out;
    }
    case rtTestedDevice: {
      // The old layout's device has no customer reference, protection class
      // or retest interval.
      const auto& d = static_cast<const CStr_TESTEDDEVICE&>(r);
      add({&d.type, &d.manufacturer, &d.serialno, &d.info, &d.costcentre, &d.department});
      return out;
    }
    default:
      return std::string();
  }
}

// The exported texts of every record, in an order that does not depend on
// where the export puts an element.
inline std::vector<std::string> ExportedRecords(const VARD::CDatabaseObject& db) {
  std::vector<std::string> out;
  for (const VARD::CStr_DBBase* r : db.records)
    if (std::string f = ExportedFields(*r); !f.empty()) out.push_back(std::move(f));
  std::sort(out.begin(), out.end());
  return out;
}

// Exports the records (old layout) and reads the file back: what the reader
// took in can be written and comes back the same.
inline void CheckExportReadsBack(const VARD::CDatabaseObject& db, const std::string& input) {
  const std::string path = fuzzsupport::Tree().Path("exported.hrd");
  VARD::CIniFile settings;
  settings.FWVersionForExport = 0;
  VARD::CXml_Export writer;
  writer.writerSettings.FWVersionForExport = 0;
  const int written = writer.WriteFile(db, UnicodeString::FromUtf8(path), nullptr, settings, u"");
  FUZZ_CHECK(written == 0, "the export refused what the reader took in\n" + input);
  VARD::CFileXML reader;
  VARD::CCompleteXMLObject back;
  FUZZ_CHECK(reader.Load(UnicodeString::FromUtf8(path), back) == 0,
             "the reader refused the export of what it took in\n" + input);
  FUZZ_CHECK(ExportedRecords(back.database) == ExportedRecords(db),
             "the export changed a record\n" + input);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testerfuzz
