// Reading a large tester file: the converter of the older vocabulary and the
// reader over a generated file of about 300,000 elements, against a plain
// program doing the same reads and writes in the same run: it streams the
// older file twice (once for the test equipment listed at its end, which the
// steps before it need, then to copy every element and attribute into a new
// file beside the target, put in its place when complete) and streams the
// copy into as many plain records as the reader makes (element name,
// attribute values as texts, parent), with the same parser and settings. Reports each step's time as a ratio to its
// plain counterpart and each step's peak memory next to the file size; each
// step runs in a child process, in five rounds over the steps, and its median
// time counts (on a busy machine single runs scatter widely).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "Sandbox.h"
#include "UString.h"
#include "UiDriver.h"
#include "VARD2_XmlConvert.h"
#include "VARD_FileXML.h"
#include "VARD_XmlSupport.h"

namespace {

using namespace xercesc;

// A deterministic tester file in the older vocabulary: customers with their
// location levels, devices with one test each (visual, measuring and check
// steps, values with limits and unit children), the test equipment last.
std::string Generate(int devices, long& elements) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN version=\"1.4\" "
                  "xmlns:cm=\"urn:bench\">\n<DATABASE>\n<CUSTOMERLIST>\n";
  elements = 3;
  unsigned seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int d = 0; d < devices; ++d) {
    const std::string n = std::to_string(d);
    if (d % 100 == 0) {
      if (d) s += "</ROOM></FLOOR></BUILDING></PROPERTY></CUSTOMER>\n";
      const std::string c = std::to_string(d / 100);
      s += "<CUSTOMER id=\"C" + c + "\" txt=\"Kunde " + c + "\" city=\"Stuttgart\" zip=\"70173\">"
           "<PROPERTY id=\"P" + c + "\" txt=\"Werk\"><BUILDING id=\"B" + c + "\" txt=\"Halle\">"
           "<FLOOR id=\"F" + c + "\" txt=\"EG\"><ROOM id=\"R" + c + "\" txt=\"B\xc3\xbcro\">\n";
      elements += 5;
    }
    const std::string v1 = std::to_string(next() % 1000) + "," + std::to_string(next() % 100);
    const std::string v2 = std::to_string(next() % 100) + "." + std::to_string(next() % 1000);
    s += "<DEVICE id=\"INV-" + n + "\" txt=\"Ger\xc3\xa4t " + n + "\" type=\"T" +
         std::to_string(d % 17) + "\" serialno=\"S" + n + "\" customerref=\"C" +
         std::to_string(d / 100) + "\">"
         "<TESTRESULT testequipmentref=\"E" + std::to_string(d % 5) + "\" tester=\"Meier\" "
         "passed=\"passed\" sequence_mode=\"auto\" time=\"2021-05-12T10:30:15.250\">"
         "<CLASSIFICATION name=\"TS1003\" value=\"TS1167\"/>"
         "<SIGHT_CHECK_STEP txt=\"Sichtpr\xc3\xbc" "fung\" passed=\"passed\">"
         "<SIGHT_CHECK failed=\"false\" question=\"Geh\xc3\xa4use\"/>"
         "<SIGHT_CHECK failed=\"true\" question=\"Leitung\"/></SIGHT_CHECK_STEP>"
         "<MEASUREMENT_STEP_SINGLE txt=\"RPE\" passed=\"passed\">"
         "<NUMERIC_PARAM identifier=\"TS1101\" type=\"double\" value=\"0,2\"/>"
         "<TUPLE major=\"true\">"
         "<M_VALUE identifier=\"RPE\" value=\"" + v1 + "\" representation=\"m\" major=\"true\" "
         "rangerResult=\"WithinRange\" passed=\"passed\"><SIMPLE_LIMIT value=\"300\" "
         "representation=\"m\" limitTendency=\"LessThanOrEqualTo\" type=\"double\"/>"
         "<cm:Prefix factorAsPowerOfTen=\"-3\"/><cm:Unit symbol=\"V\"/></M_VALUE>"
         "<M_VALUE identifier=\"IPE\" value=\"" + v2 + "\" representation=\"\xc2\xb5" "A\" "
         "passed=\"passed\"><SIMPLE_LIMIT value=\"500\" representation=\"\xc2\xb5" "A\" "
         "limitTendency=\"LessThanOrEqualTo\"/><cm:Prefix factorAsPowerOfTen=\"-6\"/>"
         "<cm:Unit symbol=\"A\"/></M_VALUE></TUPLE></MEASUREMENT_STEP_SINGLE>"
         "<CHECK_STEP txt=\"Funktion\" passed=\"passed\"/></TESTRESULT></DEVICE>\n";
    elements += 18;
  }
  if (devices) s += "</ROOM></FLOOR></BUILDING></PROPERTY></CUSTOMER>\n";
  s += "</CUSTOMERLIST>\n<TESTEQUIPMENTLIST>";
  ++elements;
  for (int e = 0; e < 5; ++e) {
    s += "<TESTEQUIPMENT id=\"E" + std::to_string(e) + "\" serialno=\"" +
         std::to_string(100000 + e) + "\"/>";
    ++elements;
  }
  s += "</TESTEQUIPMENTLIST>\n</DATABASE>\n</VARDOLIN>\n";
  return s;
}

struct Phase {
  double seconds = 0;     // wall clock
  double cpuSeconds = 0;  // user and system time of the child
  double peakMb = 0;
};

// Runs a step once in a child process: its time, and its peak resident memory.
template <class F>
Phase RunOnce(F&& f, bool idle) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    if (!idle) f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (::write(fds[1], &s, sizeof s) != sizeof s) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  double s = 0;
  const bool got = ::read(fds[0], &s, sizeof s) == sizeof s;
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  if (!got) std::fprintf(stderr, "step failed (status %d)\n", status);
  auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return Phase{s, tv(usage.ru_utime) + tv(usage.ru_stime), usage.ru_maxrss / 1024.0};
}

// Runs the steps in rounds, one child process per step and round, so that
// a busy spell of the machine falls on every step alike: each step's median
// wall and processor time (above that of a child that does nothing), and its
// highest peak resident memory above that child's.
std::vector<Phase> Measure(const std::vector<std::function<void()>>& steps) {
  constexpr int kRounds = 5;
  const Phase idle = RunOnce([] {}, true);
  std::vector<std::vector<double>> times(steps.size()), cpuTimes(steps.size());
  std::vector<Phase> result(steps.size());
  for (int round = 0; round < kRounds; ++round)
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Phase p = RunOnce(steps[i], false);
      times[i].push_back(p.seconds);
      cpuTimes[i].push_back(p.cpuSeconds - idle.cpuSeconds);
      result[i].peakMb = std::max(result[i].peakMb, p.peakMb - idle.peakMb);
    }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + kRounds / 2, v.end());
    return v[kRounds / 2];
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    result[i].seconds = median(times[i]);
    result[i].cpuSeconds = median(cpuTimes[i]);
  }
  return result;
}

// --- the plain program ------------------------------------------------------------

void AppendUtf8(std::string& out, const XMLCh* text) { out += System::Utf16ToUtf8(text); }

std::string Utf8(const XMLCh* text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

// The test equipment (id to serial number) of the first pass.
class PlainScan : public DefaultHandler {
 public:
  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname, const Attributes& a) override {
    if (std::u16string_view(qname) == u"TESTEQUIPMENT") equipment[Utf8(a.getValue(u"id"))] = Utf8(a.getValue(u"serialno"));
  }
  std::map<std::string, std::string> equipment;
};

// The second pass: every element with its attributes, escaped, one line each.
class PlainCopy : public DefaultHandler {
 public:
  explicit PlainCopy(std::FILE* out) : out_(out) {
    buf_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  }
  ~PlainCopy() override { Flush(); }
  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname, const Attributes& a) override {
    buf_.append(static_cast<std::size_t>(depth_++) * 2, ' ');
    buf_ += '<';
    AppendUtf8(buf_, qname);
    for (XMLSize_t i = 0; i < a.getLength(); ++i) {
      buf_ += ' ';
      AppendUtf8(buf_, a.getQName(i));
      buf_ += "=\"";
      Escaped(a.getValue(i));
      buf_ += '"';
    }
    buf_ += ">\n";
    if (buf_.size() > (1 << 16)) Flush();
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname) override {
    buf_.append(static_cast<std::size_t>(--depth_) * 2, ' ');
    buf_ += "</";
    AppendUtf8(buf_, qname);
    buf_ += ">\n";
  }
  void Flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), out_);
    buf_.clear();
  }

 private:
  void Escaped(const XMLCh* value) {
    text_.clear();
    AppendUtf8(text_, value);
    for (char c : text_) {
      switch (c) {
        case '<': buf_ += "&lt;"; break;
        case '&': buf_ += "&amp;"; break;
        case '"': buf_ += "&quot;"; break;
        default: buf_ += c;
      }
    }
  }
  std::FILE* out_;
  std::string buf_, text_;
  int depth_ = 0;
};

// Reading the copy into plain records, as many as the reader makes: one for
// each customer, location level, device, test, step, tuple and value (the
// elements the reader makes records of, by their names in this file), with
// its attribute values as texts (their names are the element's, known as
// the reader's fields are) and its parent. The values of the elements below
// one (checks, parameters, limits, classifications, units) go with that
// record, as the reader keeps them with theirs; the list elements around
// them make none.
struct PlainRecord {
  std::string name;
  std::vector<std::string> values;
  std::size_t parent;
};
class PlainRead : public DefaultHandler {
 public:
  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname, const Attributes& a) override {
    static const std::set<std::u16string_view> kRecords = {
        u"CUSTOMER",   u"PROPERTY",         u"BUILDING",                u"FLOOR",      u"ROOM",  u"DEVICE",
        u"TESTRESULT", u"SIGHT_CHECK_STEP", u"MEASUREMENT_STEP_SINGLE", u"CHECK_STEP", u"TUPLE", u"M_VALUE"};
    const std::size_t parent = open_.empty() ? SIZE_MAX : open_.back();
    if (kRecords.count(qname)) {
      records.push_back({Utf8(qname), {}, parent});
      open_.push_back(records.size() - 1);
    } else {
      open_.push_back(parent);
      if (parent == SIZE_MAX) return;
    }
    PlainRecord& r = records[open_.back()];
    for (XMLSize_t i = 0; i < a.getLength(); ++i) r.values.push_back(Utf8(a.getValue(i)));
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { open_.pop_back(); }
  std::vector<PlainRecord> records;

 private:
  std::vector<std::size_t> open_;
};

void PlainConvert(const UnicodeString& source, const std::string& target) {
  XMLPlatformUtils::Initialize();
  {
    auto reader = VARD::CreateSafeSaxReader();
    PlainScan scan;
    reader->setContentHandler(&scan);
    reader->parse(LocalFileInputSource(source.c_str()));
    const std::string temp = target + ".writing";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    {
      PlainCopy copy(out);
      reader->setContentHandler(&copy);
      reader->parse(LocalFileInputSource(source.c_str()));
    }
    if (std::fclose(out) != 0 || std::rename(temp.c_str(), target.c_str()) != 0) std::fprintf(stderr, "plain copy failed\n");
  }
  XMLPlatformUtils::Terminate();
}

std::size_t PlainLoad(const UnicodeString& file) {
  XMLPlatformUtils::Initialize();
  std::size_t n = 0;
  {
    auto reader = VARD::CreateSafeSaxReader();
    PlainRead read;
    reader->setContentHandler(&read);
    reader->parse(LocalFileInputSource(file.c_str()));
    n = read.records.size();
  }
  XMLPlatformUtils::Terminate();
  return n;
}

}  // namespace

int main() {
  TH::Sandbox box;
  Platform::UnattendedUi ui;
  Platform::UiGuard guard(ui);
  long elements = 0;
  std::string xml = Generate(16600, elements);
  const std::string source = box.Path("older.xml");
  const std::string target = box.Path("converted.xml");
  std::ofstream(source, std::ios::binary) << xml;
  const double fileMb = xml.size() / (1024.0 * 1024.0);
  std::printf("file: %ld elements, %.1f MB\n", elements, fileMb);
  std::string().swap(xml);

  const UnicodeString src = UnicodeString::FromUtf8(source), dst = UnicodeString::FromUtf8(target);
  const std::string plainTarget = box.Path("plain.xml");
  const UnicodeString plainDst = UnicodeString::FromUtf8(plainTarget);
  PlainConvert(src, plainTarget);  // the copy the plain reading reads
  const std::vector<Phase> phases = Measure({
      [&] { PlainConvert(src, plainTarget); },
      [&] { PlainLoad(plainDst); },
      [&] { VARD2::CXml_Convert().Convert(src, dst, [](int) {}); },
      [&] {
        VARD::CFileXML reader;
        VARD::CCompleteXMLObject o;
        reader.Load(dst, o);
      },
  });
  const Phase& plainConvert = phases[0];
  const Phase& plainLoad = phases[1];
  const Phase& convert = phases[2];
  const Phase& load = phases[3];
  // The steps once more in this process: both must work on this file.
  std::size_t records = 0;
  if (VARD2::CXml_Convert().Convert(src, dst, [](int) {})) {
    VARD::CFileXML reader;
    VARD::CCompleteXMLObject o;
    if (reader.Load(dst, o) == 0) records = o.database.records.size();
  }
  const std::size_t plainRecords = PlainLoad(plainDst);
  if (records == 0 || plainRecords == 0) {
    std::fprintf(stderr, "conversion or load failed\n");
    return 1;
  }

  auto sum = [](const Phase& a, const Phase& b) {
    return Phase{a.seconds + b.seconds, a.cpuSeconds + b.cpuSeconds, std::max(a.peakMb, b.peakMb)};
  };
  const Phase plain = sum(plainConvert, plainLoad), total = sum(convert, load);
  std::printf("%-30s %8s %9s %8s %9s %10s %14s\n", "step", "ms", "x plain", "cpu ms", "x plain", "peak MB",
              "peak / file");
  auto row = [&](const char* name, const Phase& p, const Phase& base) {
    std::printf("%-30s %8.0f %9.2f %8.0f %9.2f %10.1f %14.2f\n", name, p.seconds * 1000, p.seconds / base.seconds,
                p.cpuSeconds * 1000, p.cpuSeconds / base.cpuSeconds, p.peakMb, p.peakMb / fileMb);
  };
  row("plain: scan + copy", plainConvert, plainConvert);
  row("plain: copy into records", plainLoad, plainLoad);
  row("convert", convert, plainConvert);
  row("load (records built)", load, plainLoad);
  row("convert + load", total, plain);
  std::printf("records: %zu (plain: %zu records of the file's %ld elements)\n", records, plainRecords, elements);
  if (records != plainRecords) std::fprintf(stderr, "the plain program made another number of records\n");
  std::printf("ratio: convert + load / plain streaming program (two reads of the file, a copy written, "
              "the copy read into as many plain records), median wall times %.2f\n",
              total.seconds / plain.seconds);
  std::printf("ratio: convert + load / the same plain streaming program, median processor times %.2f\n",
              total.cpuSeconds / plain.cpuSeconds);
  return 0;
}
