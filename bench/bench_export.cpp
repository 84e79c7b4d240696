// The export of a large inventory: building the records (customers and the
// location levels) from the inventory's rows and writing the export file
// (the host's reads before and the parse for the dialog after are timed with
// the whole export in bench_import_scale),
// against a plain program in the same run that does the same reads and
// writes and nothing more: from the same rows it finds each customer and
// location level once by a hash map (customers in their list, each level
// under the level above it, the devices under their rooms), prints each
// start tag with its escapes, lays the text out in one pass into one buffer
// and writes it at once beside the target, put in its place when complete.
// Both files must be the same but for the export's date. The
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


#include "BTL_AFC_AAuto_FormCreator.h"
#include "BTL_Paths.h"
#include "Sandbox.h"
#include "UiDriver.h"
#include "VARD_DLG_Export.h"
#include "VARD_DataExport.h"
#include "VARD_ExportLevels.h"
#include "VARD_Xml_Export.h"

namespace {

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

// Appends UTF-8 text as an attribute value, escaped as the export escapes it.
void AppendValue(std::string& out, const std::string& value) {
  for (char c : value) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
}

// The file of the rows, in the layout of format 2, written to path: each
// customer and location level found once by a hash map and its start tag
// printed with its escapes when it is first met (customers in their list,
// each level under the level above it, the devices under their rooms), then
// the text laid out in one pass into one buffer, written at once beside the
// target and put in its place.
void PlainExport(const std::vector<Row>& rows, const std::string& path, const std::string& date) {
  struct Element {
    const char* name;
    std::string tag;  // "<NAME" and the attributes in the order of their names
    std::vector<std::size_t> children;
  };
  const std::string host = "http://www.vardolin-prueftechnik.de";
  std::vector<Element> elements = {
      {"VARDOLIN",
       "<VARDOLIN date=\"" + date + "\" version=\"01.04.02\" xmlns=\"" + host + "/Vardolin-Database-xml\" xmlns:cm=\"" +
           host + "/Common-Measure-xml\" xmlns:sl=\"" + host +
           "/Vardolin-Language-xml\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
       {1, 2}},
      {"CUSTOMERLIST", "<CUSTOMERLIST", {}},
      {"TREE", "<TREE", {}}};
  // The element of the key, made under the parent when first met: its
  // attributes before the id, the id (the prefix and the level's count, or
  // the text given), those between the id and the text, the text, those
  // after it.
  auto level = [&](std::unordered_map<std::string, std::size_t>& known, const std::string& key, std::size_t parent,
                   const char* name, const char* before, const char* idPrefix, const std::string& id,
                   const char* between, const std::string& txt, const char* after) {
    const auto [it, added] = known.try_emplace(key, elements.size());
    if (added) {
      Element e{name, "<", {}};
      e.tag += name;
      e.tag += before;
      e.tag += " id=\"";
      if (idPrefix) e.tag += idPrefix + std::to_string(known.size());
      else AppendValue(e.tag, id);
      e.tag += '"';
      e.tag += between;
      e.tag += " txt=\"";
      AppendValue(e.tag, txt);
      e.tag += '"';
      e.tag += after;
      elements.push_back(std::move(e));
      elements[parent].children.push_back(it->second);
    }
    return it->second;
  };
  // Each level once: a property by name (one per customer here), a building
  // by its property, a floor by its building, a room by its floor.
  std::unordered_map<std::string, std::size_t> customers, properties, buildings, floors, rooms;
  for (const Row& row : rows) {
    level(customers, row.customer, 1, "CUSTOMER", " city=\"\" guid=\"\"", nullptr, row.customer, " info=\"\" street=\"\"",
          row.customer, " zip=\"\"");
    const std::size_t property = level(properties, row.property, 2, "PROPERTY", " guid=\"\"",
                                       "P-0", {}, " info=\"\"", row.property, "");
    const std::string buildingKey = row.property + "//" + row.building;
    const std::size_t building =
        level(buildings, buildingKey, property, "BUILDING",
              " area=\"\" city=\"\" country=\"\" electricalutility=\"\" guid=\"\"", "B-0", {},
              " info=\"\" mains=\"\" mainsfrequency=\"\" mainsvoltage=\"\" meternumber=\"\" meterreading=\"\""
              " notice=\"\" street=\"\" system=\"\"",
              row.building, " zip=\"\"");
    const std::string floorKey = buildingKey + "//" + row.floor;
    const std::size_t floor = level(floors, floorKey, building, "FLOOR", " area=\"\" city=\"\" country=\"\" guid=\"\"",
                                    "F-0", {}, " info=\"\" notice=\"\" street=\"\"", row.floor, " zip=\"\"");
    const std::size_t room =
        level(rooms, floorKey + "//" + row.room, floor, "ROOM",
              " areagross=\"\" areanet=\"\" flooringcolor=\"\" flooringidentity=\"\" flooringmanufacturer=\"\""
              " flooringtype=\"\" guid=\"\" height=\"\"",
              "R-0", {}, " info=\"\" length=\"\" notice=\"\"", row.room,
              " volumegross=\"\" volumenet=\"\" width=\"\"");
    Element device{"DEVICE", "<DEVICE costcentre=\"\" customerref=\"\" department=\"\" guid=\"\" id=\"", {}};
    AppendValue(device.tag, row.device);
    device.tag += "\" info=\"\" manufacturer=\"\" protection_class=\"\" retest_interval=\"\" serialno=\"";
    AppendValue(device.tag, row.device);
    device.tag += "\" txt=\"Bohrmaschine\" type=\"BM 500\"";
    elements[room].children.push_back(elements.size());
    elements.push_back(std::move(device));
  }
  // Each element on a line of its own, indented by two blanks a level; a
  // blank line before each child of the root and before the root's end tag.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
  std::function<void(std::size_t, std::size_t)> print = [&](std::size_t e, std::size_t depth) {
    const Element& element = elements[e];
    if (depth > 0) {
      if (depth == 1) text += '\n';
      text += '\n';
      text.append(2 * depth, ' ');
    }
    text += element.tag;
    if (element.children.empty()) {
      text += "/>";
      return;
    }
    text += '>';
    for (std::size_t child : element.children) print(child, depth + 1);
    if (depth == 0) text += '\n';
    text += '\n';
    text.append(2 * depth, ' ');
    text += "</";
    text += element.name;
    text += '>';
  };
  print(0, 0);
  text += '\n';
  const std::string temp = path + ".writing";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f) written = std::fclose(f) == 0 && written;
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0)
    std::fprintf(stderr, "plain export: cannot write %s\n", path.c_str());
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
              "reads and the dialog's parse are in bench_import_scale) / plain program printing the same file from "
              "the same rows into one buffer and writing it %.2f\n",
              lastRatio);
  std::printf("ratio: cost per device with the dialog's tree, 10,000 / 1,000 devices (linear 1) %.2f\n",
              lastTotal / firstTotal);
  return 0;
}
