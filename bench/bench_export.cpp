// The export of a large inventory: building the records (customers and the
// location levels) from the inventory's rows and writing the export file
// (the host's reads before and the parse for the dialog after are timed with
// the whole export in bench_import_scale),
// against a plain program in the same run that does the same reads and
// writes and nothing more: from the same rows it builds the same element
// tree with the XML library (customers in their list, each location level
// once under the level above it, the devices under their rooms) and writes
// it with the same serialiser settings beside the target, put in its place
// when complete. Both files must be the same but for the export's date. The
// export dialog's tree is timed too, outside the ratio (the plain program
// shows no dialog). Runs 1,000 to 10,000 devices (200 customers, 2,000 rooms
// at the top size), each step in seven rounds that take turns in going first,
// and reports each step's median processor time per device, so that linear
// growth shows as a flat column.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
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

// The process's processor time: on a busy machine it scatters far less than
// the wall clock.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The median processor time of each step over rounds in which the steps take
// turns going first.
std::vector<double> Medians(const std::vector<std::function<void()>>& steps) {
  constexpr int kRounds = 7;
  std::vector<std::vector<double>> times(steps.size());
  for (int round = 0; round < kRounds; ++round)
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(round)) % steps.size();
      const double t0 = CpuSeconds();
      steps[i]();
      times[i].push_back(CpuSeconds() - t0);
    }
  std::vector<double> out;
  for (auto& t : times) out.push_back(Median(t));
  return out;
}

// One device of the inventory with its customer and location, as the host
// lists them.
struct Row {
  std::string customer, property, building, floor, room, device;
};

// n devices: n / 50 customers, n / 5 rooms (ten per building, two floors
// each), a property per customer.
std::vector<Row> Inventory(int devices) {
  const int customers = std::max(1, devices / 50);
  const int rooms = std::max(1, devices / 5);
  std::vector<Row> rows;
  for (int d = 0; d < devices; ++d) {
    const int c = d % customers, r = d % rooms;
    rows.push_back({"K" + std::to_string(c), "Werk " + std::to_string(c), "Halle " + std::to_string(r / 10),
                    "E" + std::to_string(r % 2), "Raum " + std::to_string(r), "INV-" + std::to_string(d)});
  }
  return rows;
}

// The export's records of the rows.
void Build(VARD::CDatabaseObject& db, const std::vector<Row>& rows, int format) {
  VARD::CExportRecords run(db, format);
  // Each host customer's tester customer, made by its first row.
  std::unordered_map<std::string, VARD::CStr_DBBase*> customers;
  for (const Row& row : rows) {
    run.currentParent = nullptr;
    const AnsiString acronym(row.customer.c_str());
    VARD::CStr_DBBase*& customer = customers[row.customer];
    if (!customer) {
      auto* n = new VARD::CStr_CUSTOMER(nullptr);
      n->id = acronym;
      n->txt = acronym;
      n->hostKey = static_cast<std::int64_t>(customers.size());
      run.Append(n);
      customer = n;
    }
    run.currentParent = customer;
    VARD::CLocationNames loc;
    loc.userDefs[0] = UnicodeString::FromUtf8("[PROPERTY]" + row.property);
    loc.building = UnicodeString::FromUtf8(row.building);
    loc.floor = UnicodeString::FromUtf8(row.floor);
    loc.room = UnicodeString::FromUtf8(row.room);
    run.AddLocation(loc, customer->hostKey);
    auto* dev = new VARD::CStr_TESTEDDEVICE(run.currentParent);
    dev->id = AnsiString(row.device.c_str());
    dev->txt = "Bohrmaschine";
    dev->type = "BM 500";
    dev->serialno = dev->id;
    run.Append(dev);
  }
}

// --- the plain program ------------------------------------------------------------

class Text {
 public:
  explicit Text(const std::string& utf8) : text_(UnicodeString::FromUtf8(utf8)) {}
  operator const XMLCh*() const { return text_.c_str(); }

 private:
  UnicodeString text_;
};

void SetAll(DOMElement* e, std::initializer_list<std::pair<const char*, std::string>> attributes) {
  for (const auto& [name, value] : attributes) e->setAttribute(Text(name), Text(value));
}

// The element tree of the rows, in the layout of format 2, written to path.
void PlainExport(const std::vector<Row>& rows, const std::string& path, const std::string& date) {
  XMLPlatformUtils::Initialize();
  static const XMLCh kLS[] = {chLatin_L, chLatin_S, chNull};
  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(kLS);
  DOMDocument* doc = impl->createDocument(nullptr, Text("VARDOLIN"), nullptr);
  doc->setXmlStandalone(true);
  DOMElement* root = doc->getDocumentElement();
  const std::string host = "http://www.vardolin-prueftechnik.de";
  SetAll(root, {{"xmlns", host + "/Vardolin-Database-xml"},
                {"xmlns:cm", host + "/Common-Measure-xml"},
                {"xmlns:sl", host + "/Vardolin-Language-xml"},
                {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
                {"date", date},
                {"version", "01.04.02"}});
  DOMElement* customerList = doc->createElement(Text("CUSTOMERLIST"));
  DOMElement* tree = doc->createElement(Text("TREE"));
  root->appendChild(customerList);
  root->appendChild(tree);
  // Each level once: a property by name (one per customer here), a building
  // by its property, a floor by its building, a room by its floor.
  std::unordered_map<std::string, DOMElement*> customers, properties, buildings, floors, rooms;
  auto level = [&](std::unordered_map<std::string, DOMElement*>& known, const std::string& key, const char* name,
                   DOMElement* parent, auto&& attributes) {
    DOMElement*& e = known[key];
    if (!e) {
      e = doc->createElement(Text(name));
      parent->appendChild(e);
      attributes(e, known.size());
    }
    return e;
  };
  for (const Row& row : rows) {
    level(customers, row.customer, "CUSTOMER", customerList, [&](DOMElement* e, std::size_t) {
      SetAll(e, {{"id", row.customer}, {"txt", row.customer}, {"street", ""}, {"zip", ""}, {"city", ""},
                 {"guid", ""}, {"info", ""}});
    });
    DOMElement* property = level(properties, row.property, "PROPERTY", tree, [&](DOMElement* e, std::size_t n) {
      SetAll(e, {{"guid", ""}, {"info", ""}, {"id", "P-0" + std::to_string(n)}, {"txt", row.property}});
    });
    const std::string buildingKey = row.property + "//" + row.building;
    DOMElement* building = level(buildings, buildingKey, "BUILDING", property, [&](DOMElement* e, std::size_t n) {
      SetAll(e, {{"guid", ""}, {"info", ""}, {"id", "B-0" + std::to_string(n)}, {"txt", row.building},
                 {"mains", ""}, {"mainsvoltage", ""}, {"mainsfrequency", ""}, {"meternumber", ""},
                 {"meterreading", ""}, {"system", ""}, {"electricalutility", ""}, {"notice", ""}, {"street", ""},
                 {"zip", ""}, {"city", ""}, {"country", ""}, {"area", ""}});
    });
    const std::string floorKey = buildingKey + "//" + row.floor;
    DOMElement* floor = level(floors, floorKey, "FLOOR", building, [&](DOMElement* e, std::size_t n) {
      SetAll(e, {{"guid", ""}, {"info", ""}, {"id", "F-0" + std::to_string(n)}, {"txt", row.floor}, {"notice", ""},
                 {"street", ""}, {"zip", ""}, {"city", ""}, {"country", ""}, {"area", ""}});
    });
    DOMElement* room = level(rooms, floorKey + "//" + row.room, "ROOM", floor, [&](DOMElement* e, std::size_t n) {
      SetAll(e, {{"guid", ""}, {"info", ""}, {"id", "R-0" + std::to_string(n)}, {"txt", row.room}, {"length", ""},
                 {"width", ""}, {"height", ""}, {"areagross", ""}, {"areanet", ""}, {"volumegross", ""},
                 {"volumenet", ""}, {"flooringtype", ""}, {"flooringmanufacturer", ""}, {"flooringidentity", ""},
                 {"flooringcolor", ""}, {"notice", ""}});
    });
    DOMElement* device = doc->createElement(Text("DEVICE"));
    room->appendChild(device);
    SetAll(device, {{"protection_class", ""}, {"retest_interval", ""}, {"customerref", ""}, {"id", row.device},
                    {"txt", "Bohrmaschine"}, {"type", "BM 500"}, {"manufacturer", ""}, {"serialno", row.device},
                    {"info", ""}, {"costcentre", ""}, {"guid", ""}, {"department", ""}});
  }
  const std::string temp = path + ".writing";
  {
    LocalFileFormatTarget target{Text(temp)};
    DOMLSSerializer* s = impl->createLSSerializer();
    s->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
    DOMLSOutput* o = impl->createLSOutput();
    o->setEncoding(Text("UTF-8"));
    o->setByteStream(&target);
    s->write(doc, o);
    o->release();
    s->release();
  }
  doc->release();
  XMLPlatformUtils::Terminate();
  if (std::rename(temp.c_str(), path.c_str()) != 0) std::fprintf(stderr, "plain export: cannot rename\n");
}

std::string ReadText(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// The file without its date stamp.
std::string Undated(std::string text) {
  const std::size_t at = text.find(" date=\"");
  if (at != std::string::npos) text.erase(at, text.find('"', at + 7) + 1 - at);
  return text;
}

}  // namespace

int main() {
  TH::Sandbox box;
  BTL::ResetFolderCaches();
  Platform::ScriptedUi ui;
  Platform::UiGuard guard(ui);
  std::printf("export of n devices (n/50 customers, n/5 rooms), median processor time of 7 rounds, "
              "microseconds per device\n");
  std::printf("%8s %10s %10s %10s %10s %18s\n", "devices", "build", "write", "tree", "plain", "(build+write)/plain");
  double firstTotal = 0, lastTotal = 0, lastRatio = 0;
  for (int n : {1000, 2000, 5000, 10000}) {
    const std::vector<Row> rows = Inventory(n);
    VARD::CDatabaseObject db;
    Build(db, rows, 2);
    VARD::CIniFile settings;
    settings.FWVersionForExport = 2;
    const UnicodeString path = VARD::ExportFilePath();
    const std::string plainPath = box.Path("plain.xml");
    BTL::GAuto_FormPtr<VARD::TDLG_EXPORT> dialog;
    const std::vector<double> t = Medians({
        [&] {
          VARD::CDatabaseObject built;
          Build(built, rows, 2);
        },
        [&] {
          VARD::CXml_Export writer;
          writer.writerSettings.FWVersionForExport = 2;
          writer.WriteFile(db, path, nullptr, settings, u"03.03.01");
        },
        [&] { dialog->LoadTree(db); },
        [&] { PlainExport(rows, plainPath, "2026-01-01T00:00:00.0"); },
    });
    const double build = t[0], write = t[1], tree = t[2], plain = t[3];
    if (Undated(ReadText(plainPath)) != Undated(ReadText(path.ToUtf8()))) {
      std::fprintf(stderr, "the plain program's file differs from the export's (%d devices)\n", n);
      return 1;
    }
    const double us = 1e6 / n;
    std::printf("%8d %10.2f %10.2f %10.2f %10.2f %18.2f\n", n, build * us, write * us, tree * us, plain * us,
                (build + write) / plain);
    const double total = (build + write + tree) * us;
    if (firstTotal == 0) firstTotal = total;
    lastTotal = total;
    lastRatio = (build + write) / plain;
  }
  std::printf("ratio: export file of 10,000 devices from rows in memory, records built and written (the host's "
              "reads and the dialog's parse are in bench_import_scale) / plain program building the same element tree "
              "from the same rows and writing it %.2f\n",
              lastRatio);
  std::printf("ratio: cost per device with the dialog's tree, 10,000 / 1,000 devices (linear 1) %.2f\n",
              lastTotal / firstTotal);
  return 0;
}
