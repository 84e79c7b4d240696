#include "VARD2_XmlConvert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/dom/DOMLocator.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLChar.hpp>

#include "SysUtils.h"
#include "VARD_ProgressDLG.h"
#include "VARD_XStr.h"
#include "VARD_XmlSupport.h"

namespace VARD2 {

using namespace xercesc;
using VARD::YStr;

namespace {

// Stops the source parse at its first error or fatal error.
class CMyErrorHandler : public DOMErrorHandler {
 public:
  bool handleError(const DOMError& e) override {
    if (e.getSeverity() == DOMError::DOM_SEVERITY_WARNING) return true;
    const DOMLocator* at = e.getLocation();
    return errors.Report(e.getMessage(), at ? static_cast<long>(at->getLineNumber()) : 0,
                         at ? static_cast<long>(at->getColumnNumber()) : 0);
  }
  VARD::CXmlErrorState errors;
};

// Releases the parser (and its document) on every path.
struct CParserHolder {
  DOMLSParser* parser;
  ~CParserHolder() { parser->release(); }
};

bool Contains(const AnsiString& text, const char* part) { return text.Pos(AnsiString(part)) > 0; }

// Sets the value when it is one of the words; leaves it otherwise.
void MapWord(AnsiString& value, std::initializer_list<std::pair<const char*, const char*>> words) {
  for (const auto& [word, code] : words)
    if (value == word) {
      value = code;
      return;
    }
}

// A name or text that the document being written cannot hold; what it is,
// for the message.
struct CNotWritable {
  UnicodeString what;
};

// Characters below the blank that XML 1.0 cannot hold in any form; XML 1.1
// holds them as character references.
bool IsRestricted(char16_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Whether an attribute value of the element holds such a character.
bool HoldsRestricted(const DOMElement* element) {
  const DOMNamedNodeMap* attrs = element->getAttributes();
  const XMLSize_t n = attrs ? attrs->getLength() : 0;
  for (XMLSize_t i = 0; i < n; ++i)
    for (const XMLCh* c = attrs->item(i)->getNodeValue(); c && *c; ++c)
      if (IsRestricted(*c)) return true;
  return false;
}

}  // namespace

// The converted document, written element by element as pretty-printed
// UTF-8 into a file. It is XML 1.0 unless a value holds a character that
// only XML 1.1 can hold (as a character reference).
class CXmlWriter {
 public:
  CXmlWriter(std::FILE* file, bool version11) : file_(file), version11_(version11) {
    buf_ = version11 ? "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  }
  // An attribute of the element about to start; a name already set keeps
  // its place and takes the new value.
  void SetAttribute(const AnsiString& name, const AnsiString& value) {
    for (auto& a : attrs_)
      if (a.first == name) {
        a.second = value;
        return;
      }
    attrs_.emplace_back(name, value);
  }
  void StartElement(const AnsiString& tag, int depth, bool empty) {
    if (!IsName(tag)) throw CNotWritable{u"Element \"" + UnicodeString(tag) + kNoName};
    for (const auto& a : attrs_)
      if (!IsName(a.first))
        throw CNotWritable{u"Attribut \"" + UnicodeString(a.first) + u"\" des Elements \"" +
                           UnicodeString(tag) + kNoName};
    buf_.append(static_cast<std::size_t>(depth) * 2, ' ');
    buf_ += '<';
    AppendText(tag, false);
    for (const auto& [name, value] : attrs_) {
      buf_ += ' ';
      AppendText(name, false);
      buf_ += "=\"";
      AppendText(value, true);
      buf_ += '"';
    }
    attrs_.clear();
    buf_ += empty ? "/>\n" : ">\n";
    FlushIfFull();
  }
  void EndElement(const AnsiString& tag, int depth) {
    buf_.append(static_cast<std::size_t>(depth) * 2, ' ');
    buf_ += "</";
    AppendText(tag, false);
    buf_ += ">\n";
    FlushIfFull();
  }
  bool Finish() {
    Write();
    return std::fflush(file_) == 0 && !std::ferror(file_);
  }

 private:
  static constexpr const char16_t* kNoName = u"\" ist kein gültiger XML-Name";
  // A name must be a name of the version written, after the code page: a
  // character that the code page lacks has become "?", which no name holds.
  bool IsName(const AnsiString& name) const {
    const std::string_view v = name.view();
    char16_t shortName[64];
    UnicodeString longName;
    const char16_t* wide = shortName;
    if (v.size() < std::size(shortName)) {
      std::size_t i = 0;
      for (char c : v) shortName[i++] = System::AnsiToWide(static_cast<unsigned char>(c));
      shortName[i] = 0;
    } else {
      longName = UnicodeString(name);
      wide = longName.c_str();
    }
    return XMLChar1_0::isValidName(wide) && (!version11_ || XMLChar1_1::isValidName(wide));
  }
  // 8-bit text as UTF-8; in attribute values the markup characters and the
  // white space that attribute reading would fold are written as references,
  // and so are the control characters that XML 1.1 holds only that way.
  void AppendText(const AnsiString& text, bool escape) {
    for (char ch : text.view()) {
      const auto c = static_cast<unsigned char>(ch);
      if (escape) {
        switch (c) {
          case '&': buf_ += "&amp;"; continue;
          case '<': buf_ += "&lt;"; continue;
          case '>': buf_ += "&gt;"; continue;
          case '"': buf_ += "&quot;"; continue;
          case '\t': buf_ += "&#9;"; continue;
          case '\n': buf_ += "&#10;"; continue;
          case '\r': buf_ += "&#13;"; continue;
        }
      }
      if (c < 0x20 || (version11_ && c >= 0x7F && c < 0xA0)) {
        const char16_t w = System::AnsiToWide(c);
        if (IsRestricted(w) || (w >= 0x7F && w <= 0x9F)) {
          if (!version11_) throw CNotWritable{u"Steuerzeichen in einem XML-1.0-Dokument"};
          buf_ += "&#" + std::to_string(static_cast<unsigned>(w)) + ";";
          continue;
        }
      }
      if (c < 0x80) {
        buf_ += static_cast<char>(c);
        continue;
      }
      const char16_t w = System::AnsiToWide(c);
      if (w < 0x800) {
        buf_ += static_cast<char>(0xC0 | (w >> 6));
      } else {
        buf_ += static_cast<char>(0xE0 | (w >> 12));
        buf_ += static_cast<char>(0x80 | ((w >> 6) & 0x3F));
      }
      buf_ += static_cast<char>(0x80 | (w & 0x3F));
    }
  }
  void FlushIfFull() {
    if (buf_.size() >= 1 << 16) Write();
  }
  void Write() {
    if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), file_);
    buf_.clear();
  }

  std::FILE* file_;
  bool version11_;
  std::string buf_;
  std::vector<std::pair<AnsiString, AnsiString>> attrs_;
};

namespace {

// The new file is written beside the target and replaces it only when it is
// complete; on every other path the partial file is removed.
class CTargetFile {
 public:
  explicit CTargetFile(const UnicodeString& target)
      : target_(target.ToUtf8()), temp_(target_ + ".converting") {
    file_ = std::fopen(temp_.c_str(), "wb");
    if (!file_) error_ = std::strerror(errno);
  }
  ~CTargetFile() {
    if (file_) std::fclose(file_);
    if (!committed_) std::remove(temp_.c_str());
  }
  std::FILE* File() const { return file_; }
  // Closes the new file and puts it in the target's place.
  bool Commit() {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed || std::rename(temp_.c_str(), target_.c_str()) != 0) {
      error_ = std::strerror(errno);
      return false;
    }
    committed_ = true;
    return true;
  }
  UnicodeString Error() const {
    return UnicodeString::FromUtf8(target_) + u": " + UnicodeString::FromUtf8(error_);
  }

 private:
  std::string target_, temp_, error_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace

namespace {

// A decimal number as text: blanks around, a sign, digits with "." or ","
// as decimal point, an exponent. Its digits without leading zeros and the
// place of the decimal point among them (0: before the first digit).
struct CDecimal {
  bool negative = false;
  std::string digits;
  long point = 0;
};

bool ParseDecimal(std::string_view t, CDecimal& d) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) d.negative = t[i++] == '-';
  bool anyDigit = false, inFraction = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (d.digits.empty() && c == '0') {
        if (inFraction) --d.point;  // a leading zero after the point
        continue;
      }
      d.digits += c;
      if (!inFraction) ++d.point;
    } else if ((c == '.' || c == ',') && !inFraction) {
      inFraction = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return false;
    ++i;
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negativeExponent = t[i++] == '-';
    if (i == t.size()) return false;
    long exponent = 0;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
    }
    d.point += negativeExponent ? -exponent : exponent;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return true;
}

}  // namespace

AnsiString RescaleValue(const AnsiString& value, const AnsiString& representation) {
  CDecimal d;
  if (!ParseDecimal(value.view(), d)) return value;
  // The decimal point moves; no digit is rounded.
  if (Contains(representation, "G"))
    d.point += 9;
  else if (Contains(representation, "M"))
    d.point += 6;
  else if (Contains(representation, "m"))
    d.point -= 3;
  else if (representation.Pos('\xb5') > 0)
    d.point -= 6;
  if (d.digits.empty()) return "0";
  // Beyond the range of a double the number stays as written.
  if (d.point > 310 || d.point < -330) return value;
  const long n = static_cast<long>(d.digits.size());
  std::string out = d.negative ? "-" : "";
  if (d.point <= 0)
    out += "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  else if (d.point >= n)
    out += d.digits + std::string(static_cast<std::size_t>(d.point - n), '0');
  else
    out += d.digits.substr(0, d.point) + "." + d.digits.substr(d.point);
  return AnsiString(out);
}

bool CXml_Convert::Convert(const UnicodeString& source, const UnicodeString& target,
                           const std::function<void(int)>& stepByCount) {
  std::unique_ptr<VARD::CXmlPlatform> platform;
  try {
    platform = std::make_unique<VARD::CXmlPlatform>();
  } catch (const XMLException& e) {
    VARD::ShowXmlException(26, e);
    return false;
  }
  equipment_.clear();
  currentEquipment_ = AnsiString();
  restricted_ = false;
  try {
    CMyErrorHandler handler;
    CParserHolder holder{VARD::CreateSafeDomParser(&handler)};
    Wrapper4InputSource input(new LocalFileInputSource(source.c_str()));
    const DOMDocument* doc = holder.parser->parse(&input);
    const DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
    if (handler.errors.Failed() || !root) {
      VARD::ShowXmlError(27, u"0\n" + (handler.errors.Failed() ? handler.errors.Message()
                                                                : UnicodeString(u"no document")));
      return false;
    }
    if (!BuildTree(root)) return false;

    CTargetFile file(target);
    if (!file.File()) {
      VARD::ShowXmlError(32, file.Error());
      return false;
    }
    CXmlWriter out(file.File(), restricted_);
    out.SetAttribute("xmlns:cm", kMeasurementNamespace);
    out.StartElement("VARDOLIN", 0, !root->getFirstElementChild());
    int i = 0;
    for (const DOMElement* e = root->getFirstElementChild(); e; e = e->getNextElementSibling()) {
      stepByCount(i++);
      ConvertNode(e, out, 1);
    }
    if (root->getFirstElementChild()) out.EndElement("VARDOLIN", 0);
    if (!out.Finish() || !file.Commit()) {
      VARD::ShowXmlError(32, file.Error());
      return false;
    }
    return true;
  } catch (const CNotWritable& e) {
    // Nothing is written: the partial file goes with its holder.
    const int code = DOMException::INVALID_CHARACTER_ERR;
    VARD::ShowXmlError(31, System::Sysutils::IntToStr(code) + u"\n" + e.what);
  } catch (const XMLException& e) {
    VARD::ShowXmlException(27, e);
  } catch (const DOMException& e) {
    VARD::ShowXmlError(28, System::Sysutils::IntToStr(e.code) + u"\n" + UnicodeString(e.getMessage()));
  } catch (const System::Exception& e) {
    VARD::ShowXmlError(29, e.Message);
  } catch (const std::exception& e) {
    VARD::ShowXmlError(29, UnicodeString::FromUtf8(e.what()));
  }
  return false;
}

bool CXml_Convert::Convert(const UnicodeString& source, const UnicodeString& target,
                           VARD::TDLG_PROGBAR& progress) {
  return Convert(source, target, [&progress](int i) { progress.StepByCount(i); });
}

bool CXml_Convert::BuildTree(const DOMElement* root) {
  if (std::u16string_view(root->getTagName()) != u"VARDOLIN") {
    VARD::ShowXmlError(45, UnicodeString());
    return false;
  }
  if (!BuildChildren(root, 1)) {
    VARD::ShowXmlError(27, u"0\nelement nesting deeper than " +
                               System::Sysutils::IntToStr(VARD::kMaxXmlDepth) + u" levels");
    return false;
  }
  return true;
}

bool CXml_Convert::BuildChildren(const DOMElement* element, int depth) {
  for (const DOMElement* e = element->getFirstElementChild(); e; e = e->getNextElementSibling()) {
    if (depth >= VARD::kMaxXmlDepth || !BuildChildren(e, depth + 1)) return false;
    RegisterNode(e);
    restricted_ = restricted_ || HoldsRestricted(e);
  }
  return true;
}

void CXml_Convert::RegisterNode(const DOMElement* element) {
  if (std::u16string_view(element->getTagName()) != u"TESTEQUIPMENT") return;
  const AnsiString id = YStr(element->getAttribute(u"id")).Text();
  if (!id.IsEmpty()) equipment_[id] = YStr(element->getAttribute(u"serialno")).Text();
}

namespace {

// The reader's tag for a source tag.
AnsiString NewTag(const AnsiString& tag) {
  static const std::map<AnsiString, AnsiString> tags = {
      {"FLOOR", "PLANE"},
      {"TESTRESULT", "MEASUREMENT"},
      {"UNRATED_MEASUREMENT", "MEASUREMENT"},
      {"CHECK_STEP", "MEASUREMENT_STEP"},
      {"SIGHT_CHECK_STEP", "MEASUREMENT_STEP"},
      {"MEASUREMENT_STEP_SINGLE", "MEASUREMENT_STEP"},
      {"MEASUREMENT_STEP_MULTI", "MEASUREMENT_STEP"},
      {"MEASUREMENT_STEP_USER_RATED", "MEASUREMENT_STEP"},
      {"MEASUREMENT_POINT", "MEASUREMENT_STEP"},
      {"SELECTION_PARAM", "PARAM"},
      {"NUMERIC_PARAM", "PARAM"},
      {"SIMPLE_LIMIT", "LIMIT"},
      {"CONDITIONAL_LIMIT", "LIMIT"},
      {"FORMULA_LIMIT", "LIMIT"},
  };
  auto it = tags.find(tag);
  return it == tags.end() ? tag : it->second;
}

}  // namespace

void CXml_Convert::ConvertNode(const DOMElement* source, CXmlWriter& out, int depth) {
  const AnsiString tag = YStr(source->getTagName()).Text();
  const AnsiString newTag = NewTag(tag);
  AddKindAttributes(tag, source, out);
  CopyAttributes(tag, source, out);
  const DOMElement* child = source->getFirstElementChild();
  out.StartElement(newTag, depth, !child);
  if (!child) return;
  for (; child; child = child->getNextElementSibling()) ConvertNode(child, out, depth + 1);
  out.EndElement(newTag, depth);
}

void CXml_Convert::AddKindAttributes(const AnsiString& tag, const DOMElement* source,
                                     CXmlWriter& out) {
  auto equipmentOf = [this](const AnsiString& ref) {
    auto it = equipment_.find(ref);
    return it == equipment_.end() ? AnsiString() : it->second;
  };
  const AnsiString ref = YStr(source->getAttribute(u"testequipmentref")).Text();
  if (source->hasAttribute(u"testequipmentref")) currentEquipment_ = equipmentOf(ref);
  if (tag == "TESTRESULT") {
    currentEquipment_ = equipmentOf(ref);
    return;
  }
  struct StepKind {
    const char* tag;
    bool equipment;
    const char* measurementType;
    const char* stepType;
  };
  static const StepKind steps[] = {
      {"CHECK_STEP", false, "2", "0"},
      {"SIGHT_CHECK_STEP", false, "0", "0"},
      {"MEASUREMENT_STEP_SINGLE", true, "1", "1"},
      {"MEASUREMENT_STEP_MULTI", true, "1", "1"},
      {"MEASUREMENT_STEP_USER_RATED", true, "1", "3"},
      {"MEASUREMENT_POINT", true, "1", "1"},
  };
  for (const StepKind& k : steps)
    if (tag == k.tag) {
      if (k.equipment) out.SetAttribute("equipment_no", currentEquipment_);
      out.SetAttribute("measurement_type", k.measurementType);
      out.SetAttribute("step_type", k.stepType);
      return;
    }
  if (tag == "M_VALUE" || Contains(tag, "LIMIT")) {
    for (const DOMElement* c = source->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      const std::u16string_view childTag(c->getTagName());
      if (childTag == u"cm:Prefix")
        out.SetAttribute("si", YStr(c->getAttribute(u"factorAsPowerOfTen")).Text());
      else if (childTag == u"cm:Unit")
        out.SetAttribute("unit", YStr(c->getAttribute(u"symbol")).Text());
    }
  }
}

void CXml_Convert::CopyAttributes(const AnsiString& tag, const DOMElement* source,
                                  CXmlWriter& out) {
  const DOMNamedNodeMap* attrs = source->getAttributes();
  const XMLSize_t n = attrs ? attrs->getLength() : 0;
  for (XMLSize_t i = 0; i < n; ++i) {
    const auto* a = static_cast<const DOMAttr*>(attrs->item(i));
    AnsiString name = YStr(a->getName()).Text();
    AnsiString value = YStr(a->getValue()).Text();
    ConvertAttribute(source, tag, name, value);
    out.SetAttribute(name, value);
  }
}

void CXml_Convert::ConvertAttribute(const DOMElement* source, const AnsiString& tag,
                                    AnsiString& name, AnsiString& value) {
  if (name == "value" && (tag == "M_VALUE" || Contains(tag, "LIMIT"))) {
    value = RescaleValue(value, YStr(source->getAttribute(u"representation")).Text());
  } else if (name == "sequence_mode") {
    MapWord(value, {{"auto", "0"}});
  } else if (name == "failed") {
    name = "answer";
    MapWord(value, {{"false", "0"}, {"true", "1"}});
  } else if (name == "major") {
    name = "main";
    MapWord(value, {{"false", "0"}, {"true", "1"}});
  } else if (name == "passed") {
    MapWord(value, {{"passed", "0"}, {"failed", "1"}, {"unrated", "2"}, {"skipped", "3"}});
  } else if (name == "uref_applicaible") {
    MapWord(value, {{"false", "0"}, {"true", "1"}});
  } else if (name == "limitTendency") {
    name = "range";
    MapWord(value, {{"GreaterThanOrEqualTo", "2"}, {"LessThanOrEqualTo", "4"}});
  } else if (name == "rangerResult") {
    name = "rsign";
    MapWord(value, {{"WithinRange", "0"}, {"OutOfRange_Over", "1"}, {"OutOfRange_Under", "2"}});
  } else if (name == "type" && tag != "TESTEQUIPMENT" && tag != "DEVICE" && tag != "MEDEVICE") {
    MapWord(value, {{"double", "0"}});
  } else if (name == "identifier") {
    name = (tag == "SELECTION_PARAM" || tag == "NUMERIC_PARAM") ? "txt" : "name";
  }
}

}  // namespace VARD2
