#include "VARD2_XmlConvert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XMLChar.hpp>

#include "FileReplacement.h"
#include "SysUtils.h"
#include "VARD_Helpers.h"
#include "VARD_ProgressDLG.h"
#include "VARD_XStr.h"
#include "VARD_XmlSupport.h"

namespace VARD2 {

using namespace xercesc;
using VARD::YStr;

namespace {

// Ends the one reading of a source that needs two.
struct CNeedsTwoReadings {};

// An attribute list in the order of first setting; setting a name again
// keeps its place and takes the new value. Values keep the source's text as
// it is (UTF-16), names pass through the code page.
using CAttributes = VARD::CXmlAttributes;

// The text of a parser value (null reads as empty).
UnicodeString Value(const XMLCh* text) { return UnicodeString(text); }

void SetAttribute(CAttributes& attrs, const AnsiString& name, const UnicodeString& value) {
  for (auto& a : attrs)
    if (a.first.data() == name.data() || a.first == name) {
      a.second = value;
      return;
    }
  attrs.emplace_back(name, value);
}

bool Contains(const AnsiString& text, const char* part) {
  return text.view().find(part) != std::string_view::npos;
}

// The text of a one-digit code, one for all who use it.
const UnicodeString& Code(char16_t digit) {
  static const UnicodeString codes[] = {u"0", u"1", u"2", u"3", u"4"};
  return codes[digit - u'0'];
}

// Sets the value to the digit's code when it is one of the words; leaves it
// otherwise.
void MapWord(UnicodeString& value, std::initializer_list<std::pair<std::u16string_view, char16_t>> words) {
  const std::u16string_view v = value.view();
  for (const auto& [word, code] : words)
    if (v == word) {
      value = Code(code);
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
bool HoldsRestricted(const Attributes& attrs) {
  const XMLSize_t n = attrs.getLength();
  for (XMLSize_t i = 0; i < n; ++i)
    for (const XMLCh* c = attrs.getValue(i); c && *c; ++c)
      if (IsRestricted(*c)) return true;
  return false;
}

}  // namespace

// Text being written: room is made without filling it, as every byte of it
// is written before it counts.
class COutText {
 public:
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }
  // Room for n more bytes at the end; the text ends where Commit says.
  char* Room(std::size_t n) {
    if (size_ + n > capacity_) {
      const std::size_t capacity = std::max(2 * capacity_, size_ + n);
      auto grown = std::make_unique_for_overwrite<char[]>(capacity);
      std::copy_n(data_.get(), size_, grown.get());
      data_ = std::move(grown);
      capacity_ = capacity;
    }
    return data_.get() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void Append(std::string_view v) { Commit(std::copy(v.begin(), v.end(), Room(v.size()))); }
  // The other text put in at the place given.
  void Insert(std::size_t at, const COutText& other) {
    char* const end = Room(other.size_) + other.size_;
    std::copy_backward(data_.get() + at, data_.get() + size_, end);
    std::copy_n(other.data_.get(), other.size_, data_.get() + at);
    Commit(end);
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The converted document, written element by element as pretty-printed
// UTF-8 into a file. It is XML 1.0 unless a value holds a character that
// only XML 1.1 can hold (as a character reference). Each element written is
// handed on as well, when someone takes them, in the document's order.
class CXmlWriter {
 public:
  CXmlWriter(Platform::FileReplacement& file, bool version11, VARD::IXmlElements* elements)
      : file_(file), version11_(version11), elements_(elements) {
    buf_.Append(version11 ? "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    if (elements_) elements_->Begin();
  }
  // Throws CNotWritable unless the tag and every attribute name are names.
  void CheckNames(const AnsiString& tag, const CAttributes& attrs) const {
    if (!IsName(tag)) throw CNotWritable{u"Element \"" + UnicodeString(tag) + kNoName};
    for (const auto& a : attrs)
      if (!IsName(a.first))
        throw CNotWritable{u"Attribut \"" + UnicodeString(a.first) + u"\" des Elements \"" +
                           UnicodeString(tag) + kNoName};
  }
  // The start tag (names checked before), at the end of the output.
  void StartElement(const AnsiString& tag, int depth, bool empty, const CAttributes& attrs) {
    AppendStartTag(buf_, tag, depth, empty, attrs);
    if (elements_) {
      Hand(waiting_, tag, attrs);
      if (empty) HandEnd();
    }
    FlushIfFull();
  }
  // Where the output held stands: in the text and among the elements handed on.
  struct CMark {
    std::size_t text = 0, events = 0;
  };
  // The start tag of an element whose content is written already, in its
  // place: at the mark taken when the element began.
  void InsertStartElement(const CMark& mark, const AnsiString& tag, int depth, bool empty,
                          const CAttributes& attrs) {
    line_.clear();
    AppendStartTag(line_, tag, depth, empty, attrs);
    buf_.Insert(mark.text, line_);
    if (elements_) {
      if (empty) Wait(mark.events).start = false;
      Hand(mark.events, tag, attrs);
    }
  }
  void EndElement(const AnsiString& tag, int depth) {
    char* out = buf_.Room(static_cast<std::size_t>(depth) * 2 + 4 + kNameBytes * static_cast<std::size_t>(tag.Length()));
    out = std::fill_n(out, static_cast<std::size_t>(depth) * 2, ' ');
    *out++ = '<';
    *out++ = '/';
    out = PutName(out, tag);
    *out++ = '>';
    *out++ = '\n';
    buf_.Commit(out);
    if (elements_) HandEnd();
    FlushIfFull();
  }
  // Keeps the output from here on in memory until Release, for a start tag
  // to be inserted at the mark returned.
  CMark Hold() {
    ++held_;
    return {buf_.size(), waiting_};
  }
  void Release() {
    --held_;
    if (held_ == 0 && waiting_ != 0) {
      for (std::size_t i = 0; i < waiting_; ++i)
        if (events_[i].start) elements_->StartElement(events_[i].tag, events_[i].attrs);
        else elements_->EndElement();
      waiting_ = 0;
    }
    FlushIfFull();
  }
  // False when a write failed on the way.
  bool Finish() { return Write(); }

  // A name must be a name of the version written, after the code page: a
  // character that the code page lacks has become "?", which no name holds.
  bool IsName(const AnsiString& name) const {
    const std::string_view v = name.view();
    if (names_.find(v) != names_.end()) return true;
    if (!IsNewName(v)) return false;
    names_.emplace(v);
    return true;
  }

 private:
  static constexpr const char16_t* kNoName = u"\" ist kein gültiger XML-Name";
  // An element's start or end for whoever takes them; while output is held
  // they wait, as its text does, for the start tags that come last. The
  // entries (with the room of their attributes) serve one held element
  // after the other.
  struct CEvent {
    bool start = false;
    AnsiString tag;
    CAttributes attrs;
  };
  // A waiting entry put in at the place given.
  CEvent& Wait(std::size_t at) {
    if (waiting_ == events_.size()) events_.emplace_back();
    ++waiting_;
    const auto first = events_.begin() + static_cast<std::ptrdiff_t>(at);
    std::rotate(first, events_.begin() + static_cast<std::ptrdiff_t>(waiting_ - 1),
                events_.begin() + static_cast<std::ptrdiff_t>(waiting_));
    return *first;
  }
  void Hand(std::size_t at, const AnsiString& tag, const CAttributes& attrs) {
    if (held_ == 0) {
      elements_->StartElement(tag, attrs);
      return;
    }
    CEvent& e = Wait(at);
    e.start = true;
    e.tag = tag;
    e.attrs = attrs;
  }
  void HandEnd() {
    if (held_ == 0) elements_->EndElement();
    else Wait(waiting_).start = false;
  }
  bool IsNewName(std::string_view v) const {
    char16_t shortName[64];
    UnicodeString longName;
    const char16_t* wide = shortName;
    if (v.size() < std::size(shortName)) {
      std::size_t i = 0;
      for (char c : v) shortName[i++] = System::AnsiToWide(static_cast<unsigned char>(c));
      shortName[i] = 0;
    } else {
      longName = UnicodeString(AnsiString(v));
      wide = longName.c_str();
    }
    return XMLChar1_0::isValidName(wide) && (!version11_ || XMLChar1_1::isValidName(wide));
  }
  // The start tag, written at the end of `to` in one piece: room for the
  // longest form of every character first, then each one put in its place.
  void AppendStartTag(COutText& to, const AnsiString& tag, int depth, bool empty,
                      const CAttributes& attrs) {
    std::size_t room = static_cast<std::size_t>(depth) * 2 + 4 + kNameBytes * static_cast<std::size_t>(tag.Length());
    for (const auto& [name, value] : attrs)
      room += 4 + kNameBytes * static_cast<std::size_t>(name.Length()) +
              kValueBytes * static_cast<std::size_t>(value.Length());
    char* out = to.Room(room);
    out = std::fill_n(out, static_cast<std::size_t>(depth) * 2, ' ');
    *out++ = '<';
    out = PutName(out, tag);
    for (const auto& [name, value] : attrs) {
      // An attribute of the name and value written lately is written as then.
      CKeptAttribute& kept = keptAttributes_[KeptSlot(name, value)];
      if (kept.name.data() == name.data() && kept.value.data() == value.data() && name.data()) {
        out = std::copy(kept.utf8.begin(), kept.utf8.end(), out);
        continue;
      }
      char* const from = out;
      *out++ = ' ';
      out = PutName(out, name);
      *out++ = '=';
      *out++ = '"';
      out = PutKeptValue(out, value);
      *out++ = '"';
      kept.name = name;
      kept.value = value;
      kept.utf8.assign(from, out);
    }
    if (empty) *out++ = '/';
    *out++ = '>';
    *out++ = '\n';
    to.Commit(out);
  }
  // The most bytes one character of a name (in the code page) and one
  // UTF-16 unit of a value take in the output.
  static constexpr std::size_t kNameBytes = 3, kValueBytes = 8;
  // A character as UTF-8; a surrogate pair is one character, a surrogate
  // alone is none (U+FFFD stands for it).
  static char* PutUtf8(char* out, std::u16string_view v, std::size_t& i) {
    std::uint32_t cp = v[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (v[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out++ = static_cast<char>(0xC0 | (cp >> 6));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (cp >> 12));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
  }
  // A text of one to two words' length copied as its first and its last
  // word (which may overlap) when every byte is below 0x80; false, with
  // nothing written, otherwise.
  template <class Word>
  static bool PutAsciiWords(char*& out, std::string_view v) {
    constexpr Word kHighBits = static_cast<Word>(0x8080808080808080ull);
    Word first, last;
    std::memcpy(&first, v.data(), sizeof(Word));
    std::memcpy(&last, v.data() + v.size() - sizeof(Word), sizeof(Word));
    if (((first | last) & kHighBits) != 0) return false;
    std::memcpy(out, &first, sizeof(Word));
    std::memcpy(out + v.size() - sizeof(Word), &last, sizeof(Word));
    out += v.size();
    return true;
  }
  // A name (8-bit, an XML name once checked) as UTF-8; most names are ASCII
  // of 4 to 16 bytes.
  static char* PutName(char* out, const AnsiString& text) {
    const std::string_view v = text.view();
    if (v.size() >= 8 && v.size() <= 16 && PutAsciiWords<std::uint64_t>(out, v)) return out;
    if (v.size() >= 4 && v.size() < 8 && PutAsciiWords<std::uint32_t>(out, v)) return out;
    for (char ch : text.view()) {
      const auto b = static_cast<unsigned char>(ch);
      if (b < 0x80) {
        *out++ = ch;
      } else {
        const char16_t w = System::AnsiToWide(b);
        std::size_t i = 0;
        out = PutUtf8(out, std::u16string_view(&w, 1), i);
      }
    }
    return out;
  }
  // An attribute value as UTF-8: the markup characters and the white space
  // that attribute reading would fold as references, and so the control
  // characters that XML 1.1 holds only that way.
  char* PutValue(char* out, std::u16string_view v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      const char16_t w = v[i];
      if (w < 0x80 && kAsIs[w]) {
        *out++ = static_cast<char>(w);
        continue;
      }
      const char* ref = nullptr;
      char number[16];
      switch (w) {
        case u'&': ref = "&amp;"; break;
        case u'<': ref = "&lt;"; break;
        case u'>': ref = "&gt;"; break;
        case u'"': ref = "&quot;"; break;
        case u'\t': ref = "&#9;"; break;
        case u'\n': ref = "&#10;"; break;
        case u'\r': ref = "&#13;"; break;
        default:
          // XML 1.1 reads NEL (in the C1 range) and the line separator as
          // line ends, which a value would lose as blanks.
          if (IsRestricted(w) || (version11_ && ((w >= 0x7F && w <= 0x9F) || w == 0x2028))) {
            if (!version11_) throw CNotWritable{u"Steuerzeichen in einem XML-1.0-Dokument"};
            std::snprintf(number, sizeof number, "&#%u;", static_cast<unsigned>(w));
            ref = number;
          }
      }
      if (ref) {
        for (; *ref; ++ref) *out++ = *ref;
      } else {
        out = PutUtf8(out, v, i);
      }
    }
    return out;
  }
  // A value as PutValue writes it. The converter shares the text of a
  // repeated value, so the output of one met lately is kept by the address
  // of its text: the kept value holds its text, no other value can have that
  // address. Short values are written anew, which costs less than looking.
  char* PutKeptValue(char* out, const UnicodeString& value) {
    const auto n = static_cast<std::size_t>(value.Length());
    if (n < kKeptFrom || n > kKeptTo) return PutValue(out, value.view());
    CKeptValue& kept = kept_[VARD::SlotByAddress(value.data(), kept_.size())];
    if (kept.value.data() == value.data()) return std::copy(kept.utf8.begin(), kept.utf8.end(), out);
    char* const end = PutValue(out, value.view());
    kept.value = value;
    kept.utf8.assign(out, end);
    return end;
  }
  static constexpr std::size_t kKeptFrom = 8, kKeptTo = 64;
  // The attributes written lately, as they were written, by the addresses of
  // their name's and value's texts: the kept texts hold them, so no other
  // name or value can have those addresses.
  struct CKeptAttribute {
    AnsiString name;
    UnicodeString value;
    std::string utf8;
  };
  std::vector<CKeptAttribute> keptAttributes_ = std::vector<CKeptAttribute>(1024);
  std::size_t KeptSlot(const AnsiString& name, const UnicodeString& value) const {
    const auto hash = (reinterpret_cast<std::uintptr_t>(name.data()) * 0x9E3779B97F4A7C15ull) ^
                      (reinterpret_cast<std::uintptr_t>(value.data()) * 0xC2B2AE3D27D4EB4Full);
    return static_cast<std::size_t>(hash >> 32) & (keptAttributes_.size() - 1);
  }
  struct CKeptValue {
    UnicodeString value;
    std::string utf8;
  };
  std::vector<CKeptValue> kept_ = std::vector<CKeptValue>(1024);
  // The characters below 0x80 that a value holds as they are.
  static constexpr std::array<bool, 0x80> kAsIs = [] {
    std::array<bool, 0x80> asIs{};
    for (char16_t c = 0x20; c < 0x7F; ++c) asIs[c] = c != u'&' && c != u'<' && c != u'>' && c != u'"';
    return asIs;
  }();
  void FlushIfFull() {
    if (held_ == 0 && buf_.size() >= 1 << 16) Write();
  }
  bool Write() {
    const bool written = file_.Write(buf_.view());
    buf_.clear();
    return written;
  }

  // The names of this document found to be names already.
  struct CNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
  };
  mutable std::unordered_set<std::string, CNameHash, std::equal_to<>> names_;

  Platform::FileReplacement& file_;
  bool version11_;
  VARD::IXmlElements* elements_;
  COutText buf_, line_;
  int held_ = 0;
  std::vector<CEvent> events_;
  std::size_t waiting_ = 0;
};

namespace {

// A decimal number as text: blanks around, a sign, digits with "." or ","
// as decimal point, an exponent. Its digits without leading zeros and the
// place of the decimal point among them (0: before the first digit).
struct CDecimal {
  bool negative = false;
  std::string digits;
  long point = 0;
};

bool ParseDecimal(std::u16string_view t, CDecimal& d) {
  while (!t.empty() && t.front() <= u' ') t.remove_prefix(1);
  while (!t.empty() && t.back() <= u' ') t.remove_suffix(1);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) d.negative = t[i++] == '-';
  bool anyDigit = false, inFraction = false;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (d.digits.empty() && c == '0') {
        if (inFraction) --d.point;  // a leading zero after the point
        continue;
      }
      d.digits += static_cast<char>(c);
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

// Whether the number is beyond the range of a double: it reads as infinite.
bool BeyondDouble(const CDecimal& d) {
  // Below 10 to the power of its point: within a double up to 10^308.
  if (d.digits.empty() || d.point <= 308) return false;
  if (d.point > 400) return true;
  const std::string text = "0." + d.digits + "e" + std::to_string(d.point);
  double number = 0;
  return std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc::result_out_of_range;
}

}  // namespace

UnicodeString RescaleValue(const UnicodeString& value, const AnsiString& representation) {
  CDecimal d;
  if (!ParseDecimal(value.view(), d)) return value;
  // The tester's own text for a value beyond its range stays as it wrote it.
  if (BeyondDouble(d)) return value;
  // The decimal point moves; no digit is rounded.
  if (Contains(representation, "G"))
    d.point += 9;
  else if (Contains(representation, "M"))
    d.point += 6;
  else if (Contains(representation, "m"))
    d.point -= 3;
  else if (representation.Pos('\xb5') > 0)
    d.point -= 6;
  if (d.digits.empty()) return u"0";
  // Far below the smallest double: as written.
  if (d.point < -330) return value;
  const long n = static_cast<long>(d.digits.size());
  std::string out = d.negative ? "-" : "";
  if (BeyondDouble(d)) {
    // Moved beyond the range: every digit, with the exponent.
    out += d.digits.substr(0, 1);
    if (n > 1) out += "." + d.digits.substr(1);
    out += "e" + std::to_string(d.point - 1);
  } else if (d.point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  } else if (d.point >= n) {
    out += d.digits + std::string(static_cast<std::size_t>(d.point - n), '0');
  } else {
    out += d.digits.substr(0, d.point) + "." + d.digits.substr(d.point);
  }
  return UnicodeString(out.c_str());
}

namespace {

// The reader's tag for a source tag: its own text for every tag it keeps.
const AnsiString& NewTag(const AnsiString& tag) {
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

// A measured value or limit: it takes its unit prefix and unit from its
// "cm:Prefix" and "cm:Unit" children.
bool IsValueOrLimit(const AnsiString& tag) { return tag.view() == "M_VALUE" || Contains(tag, "LIMIT"); }

// The step kinds of the older vocabulary and the attributes each implies.
struct CStepKind {
  const char* tag;
  bool equipment;
  char16_t measurementType;
  char16_t stepType;
};
const CStepKind* StepKind(const AnsiString& tag) {
  static const CStepKind steps[] = {
      {"CHECK_STEP", false, u'2', u'0'},
      {"SIGHT_CHECK_STEP", false, u'0', u'0'},
      {"MEASUREMENT_STEP_SINGLE", true, u'1', u'1'},
      {"MEASUREMENT_STEP_MULTI", true, u'1', u'1'},
      {"MEASUREMENT_STEP_USER_RATED", true, u'1', u'3'},
      {"MEASUREMENT_POINT", true, u'1', u'1'},
  };
  for (const CStepKind& k : steps)
    if (tag == k.tag) return &k;
  return nullptr;
}

// The source attributes the conversion changes, by name.
enum class EAttribute { other, value, sequenceMode, failed, major, passed, urefApplicable, limitTendency,
                        rangerResult, type, identifier, equipmentRef };
EAttribute AttributeKind(const AnsiString& name) {
  static const std::pair<const char*, EAttribute> kinds[] = {
      {"value", EAttribute::value},
      {"sequence_mode", EAttribute::sequenceMode},
      {"failed", EAttribute::failed},
      {"major", EAttribute::major},
      {"passed", EAttribute::passed},
      {"uref_applicaible", EAttribute::urefApplicable},
      {"limitTendency", EAttribute::limitTendency},
      {"rangerResult", EAttribute::rangerResult},
      {"type", EAttribute::type},
      {"identifier", EAttribute::identifier},
      {"testequipmentref", EAttribute::equipmentRef},
  };
  for (const auto& [text, kind] : kinds)
    if (name == text) return kind;
  return EAttribute::other;
}

// A name of the reader's vocabulary, one text for all who use it.
const AnsiString& Named(const char* name) {
  static std::map<std::string_view, AnsiString> names;
  auto it = names.find(name);
  if (it == names.end()) it = names.emplace(name, AnsiString(name)).first;
  return it->second;
}

// The values and limits of a reading rescaled, by the value's text and the
// representation: a value met before (whose text is shared) is rescaled once.
class CRescaledValues {
 public:
  // The representation as the parser has it (null reads as empty).
  UnicodeString Of(const UnicodeString& value, const XMLCh* representation) {
    if (value.IsEmpty()) return RescaleValue(value, YStr(representation).Text());
    CKept& k = kept_[VARD::SlotByAddress(value.data(), kept_.size())];
    // The kept text holds its buffer: no other text can have its address.
    const std::u16string_view r = representation ? representation : u"";
    if (k.from.data() != value.data() || k.representation != r)
      k = {value, std::u16string(r), RescaleValue(value, YStr(representation).Text())};
    return k.to;
  }

 private:
  struct CKept {
    UnicodeString from;
    std::u16string representation;
    UnicodeString to;
  };
  std::vector<CKept> kept_ = std::vector<CKept>(1024);
};

// The reader's name for a source attribute of the kind on the source tag;
// null where it keeps its name.
const AnsiString* NewName(EAttribute kind, std::string_view tag) {
  switch (kind) {
    case EAttribute::failed: return &Named("answer");
    case EAttribute::major: return &Named("main");
    case EAttribute::limitTendency: return &Named("range");
    case EAttribute::rangerResult: return &Named("rsign");
    case EAttribute::identifier: return &Named(tag == "SELECTION_PARAM" || tag == "NUMERIC_PARAM" ? "txt" : "name");
    default: return nullptr;
  }
}

// Whether the value of a source attribute of the kind is converted, on an
// element of the tag (`valueOrLimit`: a value or limit element).
bool ConvertsValue(EAttribute kind, std::string_view tag, bool valueOrLimit) {
  switch (kind) {
    case EAttribute::value: return valueOrLimit;
    case EAttribute::type: return tag != "TESTEQUIPMENT" && tag != "DEVICE" && tag != "MEDEVICE";
    case EAttribute::identifier:
    case EAttribute::equipmentRef:
    case EAttribute::other: return false;
    default: return true;
  }
}

// The value of the reader's vocabulary for a source attribute's value whose
// conversion ConvertsValue asks for; `representation` is the element's
// "representation" (null for none).
void ConvertValue(EAttribute kind, const XMLCh* representation, CRescaledValues& rescaled, UnicodeString& value) {
  switch (kind) {
    case EAttribute::value:
      value = rescaled.Of(value, representation);
      break;
    case EAttribute::sequenceMode:
      MapWord(value, {{u"auto", u'0'}});
      break;
    case EAttribute::failed:
      MapWord(value, {{u"false", u'0'}, {u"true", u'1'}});
      break;
    case EAttribute::major:
      MapWord(value, {{u"false", u'0'}, {u"true", u'1'}});
      break;
    case EAttribute::passed:
      MapWord(value, {{u"passed", u'0'}, {u"failed", u'1'}, {u"unrated", u'2'}, {u"skipped", u'3'}});
      break;
    case EAttribute::urefApplicable:
      MapWord(value, {{u"false", u'0'}, {u"true", u'1'}});
      break;
    case EAttribute::limitTendency:
      MapWord(value, {{u"GreaterThanOrEqualTo", u'2'}, {u"LessThanOrEqualTo", u'4'}});
      break;
    case EAttribute::rangerResult:
      MapWord(value, {{u"WithinRange", u'0'}, {u"OutOfRange_Over", u'1'}, {u"OutOfRange_Under", u'2'}});
      break;
    case EAttribute::type:
      MapWord(value, {{u"double", u'0'}});
      break;
    case EAttribute::identifier:
    case EAttribute::equipmentRef:
    case EAttribute::other:
      break;
  }
}

}  // namespace

// The first reading: the root, the nesting depth, the test equipment and
// whether a value needs XML 1.1. It reads on to the end whatever it finds,
// as an error of the file comes first.
class CScanHandler : public VARD::CStoppingErrors {
 public:
  explicit CScanHandler(CXml_Convert& owner) : owner_(owner) {}

  bool sawRoot = false, rootIsOurs = false, tooDeep = false;

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const Attributes& attrs) override {
    const int depth = depth_++;
    if (depth == 0) {
      sawRoot = true;
      rootIsOurs = std::u16string_view(qname) == u"VARDOLIN";
      return;
    }
    if (depth >= VARD::kMaxXmlDepth) tooDeep = true;
    if (tooDeep || !rootIsOurs) return;
    owner_.restricted_ = owner_.restricted_ || HoldsRestricted(attrs);
    if (std::u16string_view(qname) == u"TESTEQUIPMENT")
      equipment_.push_back({depth, Value(attrs.getValue(u"id")), Value(attrs.getValue(u"serialno"))});
  }

  // A test equipment counts once it is complete, so that one nested in
  // another of the same id gives way to the outer one.
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    const int depth = --depth_;
    if (equipment_.empty() || equipment_.back().depth != depth) return;
    if (!equipment_.back().id.IsEmpty())
      owner_.equipment_[equipment_.back().id] = equipment_.back().serialNo;
    equipment_.pop_back();
  }

 private:
  struct CEquipment {
    int depth;
    UnicodeString id, serialNo;
  };
  CXml_Convert& owner_;
  int depth_ = 0;
  std::vector<CEquipment> equipment_;
};

// The second reading writes. A start tag waits for the next event, which
// tells whether the element has element children ("/>" when not); that of
// a value or limit waits for its end, as its children give it attributes.
class CWriteHandler : public VARD::CStoppingErrors {
 public:
  // In the one reading, steps are only counted (for Steps), and whatever
  // needs the first reading ends it.
  CWriteHandler(CXml_Convert& owner, CXmlWriter& out, const std::function<void(int)>& stepByCount,
                bool oneReading = false)
      : owner_(owner), out_(out), stepByCount_(stepByCount), oneReading_(oneReading) {}

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const Attributes& attrs) override {
    const int depth = static_cast<int>(open_);
    // What only the first reading tells ends the one reading: a root of
    // another name, too deep a nesting, a test equipment looked up (below),
    // a value that makes the file XML 1.1 (CopyAttributes).
    if (oneReading_ && (depth == 0 ? std::u16string_view(qname) != u"VARDOLIN" : depth >= VARD::kMaxXmlDepth))
      throw CNeedsTwoReadings();
    if (depth == 0) {
      COpen& root = Push();
      root.newTag = Named("VARDOLIN");
      root.attrs.emplace_back(Named("xmlns:cm"), CXml_Convert::kMeasurementNamespace);
      return;
    }
    COpen& parent = elements_[open_ - 1];
    CName& tag = NameOf(qname);
    CLayout& layout = LayoutOf(tag, attrs);
    if (oneReading_ && (tag.testResult || layout.equipmentRef >= 0)) throw CNeedsTwoReadings();
    if (!parent.hasChildren) {
      parent.hasChildren = true;
      if (!parent.waitsForEnd) out_.StartElement(parent.newTag, depth - 1, false, parent.attrs);
    }
    if (parent.waitsForEnd) {
      if (tag.text == "cm:Prefix")
        SetAttribute(parent.childAttrs, Named("si"), ValueOf(attrs.getValue(u"factorAsPowerOfTen")));
      else if (tag.text == "cm:Unit")
        SetAttribute(parent.childAttrs, Named("unit"), ValueOf(attrs.getValue(u"symbol")));
    }
    if (depth == 1) {
      if (oneReading_) ++topLevel_;
      else stepByCount_(topLevel_++);
    }
    COpen& e = Push();
    e.newTag = tag.newTag;
    e.waitsForEnd = tag.valueOrLimit;
    AddKindAttributes(tag, layout, attrs, e.attrs);
    CopyAttributes(layout, attrs, e.attrs);
    // Names the document cannot hold fail the conversion, named in their order.
    if (!layout.valid || !tag.valid) out_.CheckNames(e.newTag, e.attrs);
    if (e.waitsForEnd) e.mark = out_.Hold();
  }

  // The top-level elements read so far.
  int Steps() const { return topLevel_; }

  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    COpen& e = elements_[--open_];
    const int depth = static_cast<int>(open_);
    if (e.waitsForEnd) {
      // The children's unit prefix and unit come first, the element's own
      // attributes (which win) after them.
      for (const auto& [name, value] : e.attrs) SetAttribute(e.childAttrs, name, value);
      out_.InsertStartElement(e.mark, e.newTag, depth, !e.hasChildren, e.childAttrs);
      if (e.hasChildren) out_.EndElement(e.newTag, depth);
      out_.Release();
    } else if (e.hasChildren) {
      out_.EndElement(e.newTag, depth);
    } else {
      out_.StartElement(e.newTag, depth, true, e.attrs);
    }
  }

 private:
  // An open element; the entries are reused from element to element.
  struct COpen {
    AnsiString newTag;
    CAttributes attrs, childAttrs;
    bool hasChildren = false, waitsForEnd = false;
    CXmlWriter::CMark mark;
  };

  COpen& Push() {
    if (open_ == elements_.size()) elements_.emplace_back();
    COpen& e = elements_[open_++];
    e.attrs.clear();
    e.childAttrs.clear();
    e.hasChildren = e.waitsForEnd = false;
    return e;
  }

  // What this reading knows of a name of the source, worked out when it is
  // first met: its text in the code page, whether the document written can
  // hold it, and what the conversion makes of it as a tag and as an
  // attribute.
  struct CName;
  using CNameEntry = std::pair<const std::u16string, CName>;
  // What an attribute at a place of a layout becomes: its name written (the
  // reader's, where the conversion renames it) and what its value needs.
  struct CPlace {
    AnsiString name;
    EAttribute kind = EAttribute::other;
    bool convertsValue = false;
  };
  // The attributes of an element: their names in its order and their order
  // by name, what each becomes, whether every name is one the document can
  // hold, whether the names written (renamed, after the kind's own) are all
  // different, and where its reference to test equipment stands (-1: none).
  struct CLayout {
    std::vector<const CNameEntry*> names;
    std::vector<CPlace> places;
    std::vector<XMLSize_t> order;
    // The value each place held in the element before of this layout.
    std::vector<UnicodeString> values;
    bool valid = true, distinct = true;
    std::ptrdiff_t equipmentRef = -1, representation = -1;
  };
  struct CName {
    AnsiString text;
    bool valid = false;
    // As a tag.
    AnsiString newTag;
    bool valueOrLimit = false, testResult = false;
    const CStepKind* step = nullptr;
    // The attributes of the last elements of this tag, which mostly come in
    // a few layouts; the oldest gives way to a new one.
    std::array<CLayout, 4> layouts;
    std::size_t nextLayout = 0, lastLayout = 0;
    // As an attribute.
    EAttribute attribute = EAttribute::other;
  };
  struct CNameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view v) const {
      std::size_t hash = 0;
      for (char16_t c : v) hash = hash * 31 + c;
      return hash;
    }
  };

  CNameEntry& EntryOf(const XMLCh* qname) {
    const std::u16string_view name(qname);
    auto it = names_.find(name);
    if (it != names_.end()) return *it;
    CName n;
    n.text = YStr(qname).Text();
    n.valid = out_.IsName(n.text);
    n.newTag = NewTag(n.text);
    n.valueOrLimit = IsValueOrLimit(n.text);
    n.testResult = n.text == "TESTRESULT";
    n.step = StepKind(n.text);
    n.attribute = AttributeKind(n.text);
    return *names_.emplace(name, std::move(n)).first;
  }
  // An element's name: the parser mostly hands one name in one buffer, so
  // the entry met last at that buffer is tried first (its text compared).
  CName& NameOf(const XMLCh* qname) {
    CNameEntry*& recent = recentNames_[VARD::SlotByAddress(qname, recentNames_.size())];
    if (!recent || !SameName(recent->first, qname)) recent = &EntryOf(qname);
    return recent->second;
  }

  // The text of a value. A value met lately shares the text kept of it:
  // most values of a tester file repeat.
  UnicodeString ValueOf(const XMLCh* value) {
    if (!value || !*value) return UnicodeString();
    std::size_t n = 0, hash = 0;
    bool belowBlank = false;
    for (; value[n]; ++n) {
      hash = hash * 31 + value[n];
      belowBlank |= value[n] < 0x20;
    }
    const std::u16string_view v(value, n);
    if (belowBlank && oneReading_ && std::any_of(v.begin(), v.end(), IsRestricted)) throw CNeedsTwoReadings();
    if (n > kSharedLength) return UnicodeString(v);
    UnicodeString& kept = values_[hash & (values_.size() - 1)];
    if (static_cast<std::size_t>(kept.Length()) != n || std::memcmp(kept.data(), value, n * sizeof(XMLCh)) != 0)
      kept = UnicodeString(v);
    return kept;
  }

  // The text of a value at a place of a layout: the place's value of the
  // element before when it is the same (most places repeat theirs).
  UnicodeString ValueAt(UnicodeString& before, const XMLCh* value) {
    if (value && !before.IsEmpty()) {
      const char16_t* known = before.c_str();
      std::size_t i = 0;
      while (known[i] && known[i] == value[i]) ++i;
      if (!known[i] && !value[i]) return before;
    }
    before = ValueOf(value);
    return before;
  }

  void AddKindAttributes(const CName& tag, const CLayout& layout, const Attributes& source, CAttributes& attrs) {
    auto equipmentOf = [this](const UnicodeString& ref) {
      auto it = owner_.equipment_.find(ref);
      return it == owner_.equipment_.end() ? UnicodeString() : it->second;
    };
    const XMLCh* ref =
        layout.equipmentRef < 0 ? nullptr : source.getValue(static_cast<XMLSize_t>(layout.equipmentRef));
    if (ref) owner_.currentEquipment_ = equipmentOf(Value(ref));
    if (tag.testResult) {
      owner_.currentEquipment_ = equipmentOf(Value(ref));
      return;
    }
    if (const CStepKind* k = tag.step) {
      if (k->equipment) SetAttribute(attrs, Named("equipment_no"), owner_.currentEquipment_);
      SetAttribute(attrs, Named("measurement_type"), Code(k->measurementType));
      SetAttribute(attrs, Named("step_type"), Code(k->stepType));
    }
  }

  // The source attributes in the order of their names.
  void CopyAttributes(CLayout& layout, const Attributes& source, CAttributes& attrs) {
    const XMLCh* const representation =
        layout.representation < 0 ? nullptr : source.getValue(static_cast<XMLSize_t>(layout.representation));
    for (XMLSize_t i : layout.order) {
      const CPlace& place = layout.places[i];
      UnicodeString value = ValueAt(layout.values[i], source.getValue(i));
      if (place.convertsValue) ConvertValue(place.kind, representation, rescaled_, value);
      if (layout.distinct) attrs.emplace_back(place.name, std::move(value));
      else SetAttribute(attrs, place.name, value);
    }
  }

  static bool SameName(const std::u16string& known, const XMLCh* name) {
    std::size_t i = 0;
    for (; i < known.size(); ++i)
      if (known[i] != name[i]) return false;
    return name[i] == 0;
  }

  CLayout& LayoutOf(CName& tag, const Attributes& source) {
    const XMLSize_t n = source.getLength();
    auto same = [&](const CLayout& layout) {
      if (layout.names.size() != n) return false;
      for (XMLSize_t i = 0; i < n; ++i)
        if (!SameName(layout.names[i]->first, source.getQName(i))) return false;
      return true;
    };
    // The layout of the last element of the tag first: most elements repeat it.
    if (same(tag.layouts[tag.lastLayout])) return tag.layouts[tag.lastLayout];
    for (std::size_t k = 0; k < tag.layouts.size(); ++k)
      if (k != tag.lastLayout && same(tag.layouts[k])) {
        tag.lastLayout = k;
        return tag.layouts[k];
      }
    tag.lastLayout = tag.nextLayout;
    CLayout& layout = tag.layouts[tag.nextLayout];
    tag.nextLayout = (tag.nextLayout + 1) % tag.layouts.size();
    layout.names.resize(n);
    layout.places.resize(n);
    layout.values.assign(n, UnicodeString());
    layout.valid = true;
    for (XMLSize_t i = 0; i < n; ++i) {
      layout.names[i] = &EntryOf(source.getQName(i));
      layout.valid = layout.valid && layout.names[i]->second.valid;
    }
    layout.order.resize(n);
    std::iota(layout.order.begin(), layout.order.end(), XMLSize_t{0});
    std::sort(layout.order.begin(), layout.order.end(),
              [&layout](XMLSize_t a, XMLSize_t b) { return layout.names[a]->first < layout.names[b]->first; });
    // The names written: the kind's own, then each attribute's, renamed.
    std::vector<std::string_view> written;
    if (const CStepKind* k = tag.step) {
      if (k->equipment) written.push_back("equipment_no");
      written.insert(written.end(), {"measurement_type", "step_type"});
    }
    layout.equipmentRef = layout.representation = -1;
    for (XMLSize_t i = 0; i < n; ++i) {
      const CName& attribute = layout.names[i]->second;
      if (layout.representation < 0 && layout.names[i]->first == u"representation")
        layout.representation = static_cast<std::ptrdiff_t>(i);
      const AnsiString* renamed = NewName(attribute.attribute, tag.text.view());
      layout.places[i] = {renamed ? *renamed : attribute.text, attribute.attribute,
                          ConvertsValue(attribute.attribute, tag.text.view(), tag.valueOrLimit)};
      written.push_back(layout.places[i].name.view());
      if (attribute.attribute == EAttribute::equipmentRef) layout.equipmentRef = static_cast<std::ptrdiff_t>(i);
    }
    std::sort(written.begin(), written.end());
    layout.distinct = std::adjacent_find(written.begin(), written.end()) == written.end();
    return layout;
  }

  CXml_Convert& owner_;
  CXmlWriter& out_;
  const std::function<void(int)>& stepByCount_;
  const bool oneReading_;
  std::vector<COpen> elements_;
  std::size_t open_ = 0;
  int topLevel_ = 0;
  std::unordered_map<std::u16string, CName, CNameHash, std::equal_to<>> names_;
  std::array<CNameEntry*, 64> recentNames_{};
  // Values longer than this are not shared (ids, remarks: seldom repeated).
  static constexpr std::size_t kSharedLength = 64;
  std::vector<UnicodeString> values_ = std::vector<UnicodeString>(4096);
  CRescaledValues rescaled_;
};

bool CXml_Convert::Convert(const UnicodeString& source, const UnicodeString& target,
                           const std::function<void(int)>& stepByCount, VARD::IXmlElements* elements) {
  std::unique_ptr<VARD::CXmlPlatform> platform;
  try {
    platform = std::make_unique<VARD::CXmlPlatform>();
  } catch (const XMLException& e) {
    VARD::ShowXmlException(26, e);
    return false;
  }
  equipment_.clear();
  currentEquipment_ = UnicodeString();
  restricted_ = false;
  try {
    const EOneReading one = ConvertInOneReading(source, target, stepByCount, elements);
    if (one != EOneReading::needsTwo) return one == EOneReading::converted;
    auto reader = VARD::CreateSafeSaxReader();
    CScanHandler scan(*this);
    scan.errors.Source(source, shownName);
    reader->setContentHandler(&scan);
    reader->setErrorHandler(&scan);
    {
      const VARD::CXmlVersionCheck version(*reader);
      try {
        reader->parse(LocalFileInputSource(source.c_str()));
        scan.errors.CheckEnd(version.Encoding());
      } catch (const VARD::CXmlStop&) {
      }
    }
    if (scan.errors.Failed() || !scan.sawRoot) {
      VARD::ShowXmlError(27, u"0\n" + (scan.errors.Failed() ? scan.errors.Message()
                                                             : UnicodeString(u"no document")));
      return false;
    }
    if (!scan.rootIsOurs) {
      VARD::ShowXmlError(45, UnicodeString());
      return false;
    }
    if (scan.tooDeep) {
      VARD::ShowXmlError(27, u"0\nelement nesting deeper than " +
                                 System::Sysutils::IntToStr(VARD::kMaxXmlDepth) + u" levels");
      return false;
    }

    // The converted file takes the target's place only once it is complete;
    // on every other path nothing of it is left.
    Platform::FileReplacement file(target.ToUtf8());
    if (file.Error() != 0) {
      VARD::ShowXmlError(32, file.Failure());
      return false;
    }
    CXmlWriter out(file, restricted_, elements);
    CWriteHandler write(*this, out, stepByCount);
    write.errors.Source(source, shownName);
    reader->setContentHandler(&write);
    reader->setErrorHandler(&write);
    try {
      reader->parse(LocalFileInputSource(source.c_str()));
    } catch (const VARD::CXmlStop&) {
    }
    // Only a source changed since the first reading fails here.
    if (write.errors.Failed()) {
      VARD::ShowXmlError(27, u"0\n" + write.errors.Message());
      return false;
    }
    if (!out.Finish() || !file.Commit()) {
      VARD::ShowXmlError(32, file.Failure());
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

CXml_Convert::EOneReading CXml_Convert::ConvertInOneReading(const UnicodeString& source,
                                                             const UnicodeString& target,
                                                             const std::function<void(int)>& stepByCount,
                                                             VARD::IXmlElements* elements) {
  // Anything unusual on the way (an error of the file, a name the writing
  // refuses, a target that cannot be made) is told by the two readings, in
  // their order.
  Platform::FileReplacement file(target.ToUtf8());
  if (file.Error() != 0) return EOneReading::needsTwo;
  CXmlWriter out(file, false, elements);
  CWriteHandler write(*this, out, stepByCount, true);
  try {
    auto reader = VARD::CreateSafeSaxReader();
    reader->setContentHandler(&write);
    reader->setErrorHandler(&write);
    const VARD::CXmlVersionCheck version(*reader);
    reader->parse(LocalFileInputSource(source.c_str()));
    write.errors.Source(source);
    write.errors.CheckEnd(version.Encoding());
  } catch (...) {
    return EOneReading::needsTwo;
  }
  if (write.errors.Failed()) return EOneReading::needsTwo;
  // The steps of the elements read, before the file takes the target's place.
  for (int i = 0; i < write.Steps(); ++i) stepByCount(i);
  if (!out.Finish() || !file.Commit()) {
    VARD::ShowXmlError(32, file.Failure());
    return EOneReading::failed;
  }
  return EOneReading::converted;
}

bool CXml_Convert::Convert(const UnicodeString& source, const UnicodeString& target,
                           VARD::TDLG_PROGBAR& progress, VARD::IXmlElements* elements) {
  return Convert(source, target, [&progress](int i) { progress.StepByCount(i); }, elements);
}

}  // namespace VARD2
