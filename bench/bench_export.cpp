// The export of a large inventory: building the records (customers and the
// location levels), writing the export file and filling the export dialog's
// tree, against a bare serialisation of the same element tree by the XML
// library in the same run. Runs 1,000 to 10,000 devices (200 customers,
// 2,000 rooms at the top size) and reports each step per device, so that
// linear growth shows as a flat column.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "BTL_AFC_AAuto_FormCreator.h"
#include "BTL_Paths.h"
#include "Sandbox.h"
#include "UiDriver.h"
#include "VARD_DLG_Export.h"
#include "VARD_DataExport.h"
#include "VARD_ExportLevels.h"
#include "VARD_Xml_Export.h"

namespace {

using namespace xercesc;
using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// The records of an inventory of n devices: n / 50 customers, n / 5 rooms
// (ten per building, two floors each), a property per customer.
void Build(VARD::CDatabaseObject& db, int devices, int format) {
  VARD::CExportRecords run(db, format);
  const int customers = std::max(1, devices / 50);
  const int rooms = std::max(1, devices / 5);
  for (int d = 0; d < devices; ++d) {
    run.currentParent = nullptr;
    const int c = d % customers;
    const int r = d % rooms;
    const AnsiString acronym = AnsiString(("K" + std::to_string(c)).c_str());
    VARD::CStr_DBBase* customer = run.FindByText(VARD::rtCustomer, acronym);
    if (!customer) {
      auto* n = new VARD::CStr_CUSTOMER(nullptr);
      n->id = acronym;
      n->txt = acronym;
      n->hostKey = c + 1;
      run.Append(n);
      customer = n;
    }
    run.currentParent = customer;
    VARD::CLocationNames loc;
    loc.userDefs[0] = UnicodeString::FromUtf8("[PROPERTY]Werk " + std::to_string(c));
    loc.building = UnicodeString::FromUtf8("Halle " + std::to_string(r / 10));
    loc.floor = UnicodeString::FromUtf8("E" + std::to_string(r % 2));
    loc.room = UnicodeString::FromUtf8("Raum " + std::to_string(r));
    run.AddLocation(loc, UnicodeString(acronym), customer->hostKey);
    auto* dev = new VARD::CStr_TESTEDDEVICE(run.currentParent);
    dev->id = AnsiString(("INV-" + std::to_string(d)).c_str());
    dev->txt = "Bohrmaschine";
    dev->type = "BM 500";
    dev->serialno = dev->id;
    run.Append(dev);
  }
}

// The bare library: parse the written file once, then time its serialisation.
double BareSerialisation(const std::string& path, const std::string& out) {
  XMLPlatformUtils::Initialize();
  double t = 0;
  {
    static const XMLCh kLS[] = {chLatin_L, chLatin_S, chNull};
    DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(kLS);
    DOMLSParser* parser = impl->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
    LocalFileInputSource source(UnicodeString::FromUtf8(path).c_str());
    Wrapper4InputSource input(&source, false);
    DOMDocument* doc = parser->parse(&input);
    t = Seconds([&] {
      LocalFileFormatTarget target(UnicodeString::FromUtf8(out).c_str());
      DOMLSSerializer* s = impl->createLSSerializer();
      s->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
      DOMLSOutput* o = impl->createLSOutput();
      o->setByteStream(&target);
      s->write(doc, o);
      o->release();
      s->release();
    });
    parser->release();
  }
  XMLPlatformUtils::Terminate();
  return t;
}

}  // namespace

int main() {
  TH::Sandbox box;
  BTL::ResetFolderCaches();
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  std::printf("export of n devices (n/50 customers, n/5 rooms), best of 3, microseconds per device\n");
  std::printf("%8s %10s %10s %10s %10s %12s %14s\n", "devices", "build", "write", "tree",
              "bare write", "write/bare", "total/bare");
  double firstTotal = 0, lastTotal = 0, lastRatio = 0;
  for (int n : {1000, 2000, 5000, 10000}) {
    double build = Seconds([&] {
      VARD::CDatabaseObject db;
      Build(db, n, 2);
    });
    VARD::CDatabaseObject db;
    Build(db, n, 2);
    VARD::CIniFile settings;
    settings.FWVersionForExport = 2;
    const UnicodeString path = VARD::ExportFilePath();
    double write = Seconds([&] {
      VARD::CXml_Export writer;
      writer.writerSettings.FWVersionForExport = 2;
      writer.WriteFile(db, path, nullptr, settings, u"03.03.01");
    });
    BTL::GAuto_FormPtr<VARD::TDLG_EXPORT> dialog;
    double tree = Seconds([&] { dialog->LoadTree(db); });
    double bare = BareSerialisation(path.ToUtf8(), box.Path("bare.xml"));
    const double us = 1e6 / n;
    std::printf("%8d %10.2f %10.2f %10.2f %10.2f %12.2f %14.2f\n", n, build * us, write * us,
                tree * us, bare * us, write / bare, (build + write + tree) / bare);
    const double total = (build + write + tree) * us;
    if (firstTotal == 0) firstTotal = total;
    lastTotal = total;
    lastRatio = (build + write + tree) / bare;
  }
  std::printf("ratio: export of 10,000 devices (build, write, tree) / bare serialisation %.2f\n", lastRatio);
  std::printf("ratio: cost per device, 10,000 / 1,000 devices (linear 1) %.2f\n", lastTotal / firstTotal);
  return 0;
}
