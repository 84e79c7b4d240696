#include "VARD_FileXML.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "SysUtils.h"
#include "VARD_EntryNames.h"
#include "VARD_Helpers.h"
#include "VARD_XStr.h"
#include "VARD_XmlSupport.h"

namespace VARD {

using namespace xercesc;
using System::Sysutils::IntToStr;

namespace {

// A signed 32-bit decimal integer, else the default (also when empty).
// Leading zeros do not count against the ten digits.
template <class Ch>
int ToIntDef(std::basic_string_view<Ch> v, int def) {
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return def;
  while (v.size() > 1 && v[0] == '0') v.remove_prefix(1);
  if (v.size() > 10) return def;
  long long n = 0;
  for (Ch c : v) {
    if (c < '0' || c > '9') return def;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return def;
  return static_cast<int>(n);
}

// A control character that XML 1.0 cannot hold (an XML 1.1 file holds them
// as references).
template <class Ch>
bool IsRestricted(Ch c) {
  return static_cast<std::make_unsigned_t<Ch>>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Whether the 8-bit character is the character in the code page.
bool SameCharacter(char16_t wide, char c) {
  const auto b = static_cast<unsigned char>(c);
  return wide == (b < 0x80 ? static_cast<char16_t>(b) : System::AnsiToWide(b));
}

// A text without those characters. Nobody types them, and a record that
// kept one could never be exported again.
template <class S>
S WithoutControls(S text) {
  using Ch = std::remove_cv_t<std::remove_reference_t<decltype(*text.c_str())>>;
  const auto v = text.view();
  if (std::none_of(v.begin(), v.end(), IsRestricted<Ch>)) return text;
  std::basic_string<Ch> kept;
  std::copy_if(v.begin(), v.end(), std::back_inserter(kept), [](Ch c) { return !IsRestricted(c); });
  return S(kept.data(), static_cast<int>(kept.size()));
}

}  // namespace

// The 8-bit texts of a load, shared: a text made lately of the same value is
// taken again (most values of a tester file repeat). Values handed over
// are found by their own text first: a document being written shares the
// text of a repeated value.
struct CSharedTexts {
  std::vector<AnsiString> byValue = std::vector<AnsiString>(4096);
  std::vector<std::pair<UnicodeString, AnsiString>> byHandedValue =
      std::vector<std::pair<UnicodeString, AnsiString>>(4096);
  // The numbers and dates read of values handed over, by the value's text:
  // a repeated value is read once.
  std::vector<std::pair<UnicodeString, int>> intByHandedValue = std::vector<std::pair<UnicodeString, int>>(1024);
  std::vector<std::pair<UnicodeString, System::TDateTime>> dateByHandedValue =
      std::vector<std::pair<UnicodeString, System::TDateTime>>(1024);
  // Where the names looked up stand among the attributes handed over, by
  // the names of an element in their order. A document being written hands
  // the same name texts from element to element, so a layout is known by
  // its names' addresses: the layout keeps its names, and no other name can
  // have their addresses.
  struct CHandedLayout {
    std::vector<AnsiString> names;
    // A name looked up (by its address: a literal) and its place; -1: absent.
    std::vector<std::pair<const char16_t*, int>> places;
  };
  // In sets of kLayoutWays: a layout takes any place of the set its names
  // give it (the set's places in turn when none is its own), so that layouts
  // whose names fall on one set do not push each other out.
  static constexpr std::size_t kLayoutWays = 4;
  std::vector<CHandedLayout> handedLayouts = std::vector<CHandedLayout>(256);
  std::vector<std::uint8_t> nextLayoutWay = std::vector<std::uint8_t>(256 / kLayoutWays);
};

// The name of an attribute looked up: a literal, which no other name can
// share the address of (the places found are kept by that address).
struct CAttributeName {
  template <std::size_t N>
  consteval CAttributeName(const char16_t (&name)[N]) : text(name) {}
  const char16_t* text;
};

// The attributes of one element, read by name; an absent one reads as empty.
// They come from the parser, or as a document being written holds them.
class CAttributeReader {
 public:
  CAttributeReader(const Attributes& attrs, CSharedTexts& shared)
      : parsed_(&attrs), count_(attrs.getLength()), shared_(shared) {
    // The names once, for the many look-ups of an element's fields.
    if (count_ <= kNamesKept)
      for (XMLSize_t i = 0; i < count_; ++i) names_[i] = attrs.getQName(i);
  }
  CAttributeReader(const CXmlAttributes& attrs, CSharedTexts& shared)
      : handed_(&attrs), count_(attrs.size()), shared_(shared) {
    std::uint64_t hash = count_;
    for (const auto& a : attrs)
      hash = (hash ^ reinterpret_cast<std::uintptr_t>(a.first.data())) * 0x9E3779B97F4A7C15ull;
    constexpr std::size_t ways = CSharedTexts::kLayoutWays;
    const std::size_t set = (hash >> 40) % shared.nextLayoutWay.size();
    CSharedTexts::CHandedLayout* const first = &shared.handedLayouts[set * ways];
    for (std::size_t way = 0; way < ways; ++way)
      if (first[way].names.size() == count_ &&
          std::equal(attrs.begin(), attrs.end(), first[way].names.begin(),
                     [](const auto& a, const AnsiString& n) { return a.first.data() == n.data(); })) {
        layout_ = &first[way];
        return;
      }
    layout_ = &first[shared.nextLayoutWay[set]++ % ways];
    layout_->names.clear();
    for (const auto& a : attrs) layout_->names.push_back(a.first);
    layout_->places.clear();
  }
  // The attribute's value; null when the element has none of that name.
  const XMLCh* Value(CAttributeName name) const {
    if (handed_) {
      const UnicodeString* value = Handed(name);
      return value ? value->c_str() : nullptr;
    }
    if (count_ > kNamesKept) return parsed_->getValue(name.text);
    for (XMLSize_t i = 0; i < count_; ++i) {
      const XMLCh* n = names_[i];
      std::size_t k = 0;
      while (n[k] == name.text[k] && name.text[k]) ++k;
      if (n[k] == name.text[k]) return parsed_->getValue(i);
    }
    return nullptr;
  }
  // The 8-bit text; a text that loses characters on the way is kept as the
  // file has it too (Losses).
  AnsiString Text(CAttributeName name) const {
    if (!handed_) return TextOf(name.text, Value(name));
    const UnicodeString* value = Handed(name);
    if (!value || value->IsEmpty()) return AnsiString();
    auto& [wide, made] =
        shared_.byHandedValue[SlotByAddress(value->data(), shared_.byHandedValue.size())];
    // The kept value holds its text: no other value can have its address.
    if (wide.data() == value->data()) return made;
    bool whole = false;
    AnsiString text = TextOf(name.text, value->c_str(), &whole);
    if (whole) {
      wide = *value;
      made = text;
    }
    return text;
  }
  // The texts read so far that lost characters, by attribute name.
  std::map<std::u16string, UnicodeString>& Losses() const { return losses_; }
  // UTF-16 fields (the values and limits, where the tester writes its own
  // text for a value it did not measure) keep every character.
  UnicodeString Wide(CAttributeName name) const {
    if (handed_) {
      const UnicodeString* value = Handed(name);
      return value ? WithoutControls(*value) : UnicodeString();
    }
    return WithoutControls(UnicodeString(Value(name)));
  }
  int Int(CAttributeName name) const {
    if (handed_) {
      const UnicodeString* value = Handed(name);
      if (!value || value->IsEmpty()) return -1;
      if (const auto n = ReadOnce(shared_.intByHandedValue, *value, [&] { return ToIntDef(value->view(), -1); }))
        return *n;
    }
    const XMLCh* value = Value(name);
    const std::u16string_view v = value ? value : u"";
    if (std::any_of(v.begin(), v.end(), IsRestricted<char16_t>)) return ToIntDef(Text(name).view(), -1);
    return ToIntDef(v, -1);
  }
  bool Flag(CAttributeName name) const { return Int(name) != 0; }
  System::TDateTime Date(CAttributeName name) const {
    if (handed_) {
      // A value of ASCII characters is its own 8-bit text.
      const UnicodeString* value = Handed(name);
      if (value && !value->IsEmpty())
        if (const auto date =
                ReadOnce(shared_.dateByHandedValue, *value, [&] { return CFileXML::ParseDateTime(*value); }))
          return *date;
    }
    return CFileXML::ParseDateTime(UnicodeString(Text(name)));
  }

 private:
  // Whether every character is ASCII and none a control character that
  // reading drops.
  static bool Plain(std::u16string_view v) {
    return std::all_of(v.begin(), v.end(), [](char16_t c) { return c < 0x80 && !IsRestricted(c); });
  }
  // What `read` makes of a plain value handed over, kept by the value's
  // text (the kept value holds its text, no other value can have its
  // address); none for a value that is not plain.
  template <class T, class Read>
  static std::optional<T> ReadOnce(std::vector<std::pair<UnicodeString, T>>& kept, const UnicodeString& value,
                                   Read read) {
    auto& [text, made] = kept[SlotByAddress(value.data(), kept.size())];
    if (text.data() == value.data()) return made;
    if (!Plain(value.view())) return std::nullopt;
    made = read();
    text = value;
    return made;
  }
  // The value of the name among the attributes handed over; null for none.
  // The names are mostly looked up in the order of the element before.
  const UnicodeString* Handed(CAttributeName name) const {
    const auto& places = layout_->places;
    const std::size_t i = next_;
    if (i < places.size() && places[i].first == name.text) [[likely]]
      return HandedAt(i);
    return HandedSought(name);
  }
  const UnicodeString* HandedAt(std::size_t i) const {
    next_ = i + 1;
    const int place = layout_->places[i].second;
    return place < 0 ? nullptr : &(*handed_)[static_cast<std::size_t>(place)].second;
  }
  // Handed where the name is not the one the element before looked up next.
  [[gnu::noinline]] const UnicodeString* HandedSought(CAttributeName name) const {
    auto& places = layout_->places;
    std::size_t i = 0;
    while (i < places.size() && places[i].first != name.text) ++i;
    if (i == places.size()) places.emplace_back(name.text, Place(name.text));
    return HandedAt(i);
  }
  // The place of the name among the attributes handed over; -1 for none.
  int Place(const char16_t* name) const {
    // The names are in the code page; those looked up are ASCII.
    const std::size_t length = std::char_traits<char16_t>::length(name);
    for (std::size_t i = 0; i < handed_->size(); ++i) {
      const std::string_view v = (*handed_)[i].first.view();
      if (v.size() == length &&
          std::equal(v.begin(), v.end(), name, [](char c, char16_t w) { return static_cast<unsigned char>(c) == w; }))
        return static_cast<int>(i);
    }
    return -1;
  }
  // The 8-bit text of a value; `whole` (when given) tells whether every
  // character came through.
  AnsiString TextOf(const char16_t* name, const XMLCh* value, bool* whole = nullptr) const {
    if (!value || !*value) return AnsiString();
    std::size_t n = 0, hash = 0;
    bool ascii = true, restricted = false;
    for (; value[n]; ++n) {
      const char16_t c = value[n];
      hash = hash * 31 + c;
      ascii = ascii && c < 0x80;
      restricted = restricted || IsRestricted(c);
    }
    if (restricted) return TextWithoutControls(name, value);
    if (whole) *whole = true;
    // A text of the same value made lately.
    AnsiString& kept = shared_.byValue[hash & (shared_.byValue.size() - 1)];
    if (static_cast<std::size_t>(kept.Length()) == n &&
        std::equal(value, value + n, kept.c_str(), SameCharacter))
      return kept;
    AnsiString text;
    if (ascii) {
      text = AnsiString(' ', static_cast<int>(n));
      std::transform(value, value + n, text.data(), [](char16_t c) { return static_cast<char>(c); });
    } else {
      text = AnsiString(value);
      // Each character the code page has comes back as it was.
      if (!std::equal(value, value + n, text.c_str(), SameCharacter)) {
        losses_[name] = UnicodeString(value, static_cast<int>(n));
        if (whole) *whole = false;
        return text;
      }
    }
    if (n <= kSharedLength) kept = text;
    return text;
  }
  // Text of a value with control characters: they are dropped.
  AnsiString TextWithoutControls(const char16_t* name, const XMLCh* value) const {
    AnsiString text = WithoutControls(YStr(value).Text());
    if (!std::all_of(value, value + std::char_traits<char16_t>::length(value), [](char16_t c) { return c < 0x80; })) {
      UnicodeString wide = WithoutControls(UnicodeString(value));
      if (UnicodeString(text) != wide) losses_[name] = std::move(wide);
    }
    return text;
  }

  static constexpr XMLSize_t kNamesKept = 32;
  // Longer texts are not shared (remarks, addresses: seldom repeated).
  static constexpr std::size_t kSharedLength = 64;
  const Attributes* parsed_ = nullptr;
  const CXmlAttributes* handed_ = nullptr;
  const XMLSize_t count_;
  // The first count_ are set (parsed attributes only).
  const XMLCh* names_[kNamesKept];
  CSharedTexts& shared_;
  // The layout of the attributes handed over, and where its next look-up
  // is likely to stand.
  CSharedTexts::CHandedLayout* layout_ = nullptr;
  mutable std::size_t next_ = 0;
  mutable std::map<std::u16string, UnicodeString> losses_;
};

namespace {

void ReadLocation(const CAttributeReader& a, CLocationTexts& r) {
  r.notice = a.Text(u"notice");
  r.street = a.Text(u"street");
  r.zip = a.Text(u"zip");
  r.city = a.Text(u"city");
  r.country = a.Text(u"country");
  r.area = a.Text(u"area");
}

void ReadIdAndText(const CAttributeReader& a, CStr_DBBase& r) {
  r.id = a.Text(u"id");
  r.txt = a.Text(u"txt");
}

// The device a test's parent record belongs to (the record itself, or the
// device above a group), as the user knows it.
UnicodeString DeviceAbove(const CStr_DBBase* parent) {
  for (; parent; parent = parent->GetParent())
    if (parent->GetTypeCode() == rtTestedDevice)
      return u"Prüfling " + DeviceName(static_cast<const CStr_TESTEDDEVICE&>(*parent));
  return u"Eine Prüfung ohne Prüfling";
}

// A value element belongs to its parent record's list; under a parent of any
// other record type it is dropped. Values are no records of their own: null.
template <class Parent, class Item>
CStr_DBBase* AddToParent(CStr_DBBase* parent, int parentType, std::vector<Item> Parent::*list, Item item) {
  if (parent && parent->GetTypeCode() == parentType)
    (static_cast<Parent*>(parent)->*list).push_back(std::move(item));
  return nullptr;
}

}  // namespace

// The elements the reader knows; the tag alone decides, wherever the
// element stands.
enum class CFileXML::ETag : int {
  other, root, customer, property, building, plane, room, testDevice, device, group, measurement,
  step, tuple, value, param, sightCheck, limit, classification, moFile, translations, translation
};

// The walk over one document's elements, in document order: the records
// they make and the translations they hold, in the reader's lists.
class CRecordWalk {
 public:
  explicit CRecordWalk(CFileXML& reader) : reader_(reader) {}

  enum EStop { stNone, stRoot, stDepth };
  EStop stop = stNone;

  // An element's start, its name in UTF-16 (from the parser) or in the code
  // page (from a document being written). Throws CXmlStop at a root of
  // another name or too deep a nesting.
  template <class Ch>
  void Start(std::basic_string_view<Ch> name, const CAttributeReader& attrs) {
    Start(TagOf(name), attrs);
  }

  void End() {
    if (parents_.size() == blockDepth_) blockDepth_ = 0;
    parents_.pop_back();
    if (!texts_.empty() && texts_.back().depth == parents_.size()) {
      // The translation that starts later in the file wins, also over the
      // one it is nested in, which ends after it.
      const CText& t = texts_.back();
      std::size_t& winner = translationOrder_[t.key];
      if (t.order > winner) {
        winner = t.order;
        reader_.loadedTranslations_[t.key] = WithoutControls(AnsiString(t.text.c_str()));
      }
      texts_.pop_back();
    }
  }

  void Characters(const XMLCh* chars, XMLSize_t length) {
    for (auto& t : texts_) t.text.append(chars, length);
  }

  // The texts the attributes of this walk share.
  CSharedTexts& SharedTexts() { return shared_; }

 private:
  using ETag = CFileXML::ETag;

  // The tag of an element by its name; any other name is ETag::other.
  template <class Ch>
  static ETag TagOf(std::basic_string_view<Ch> name) {
    // The most frequent first.
    static constexpr std::pair<std::string_view, ETag> kTags[] = {
        {"M_VALUE", ETag::value},
        {"LIMIT", ETag::limit},
        {"MEASUREMENT_STEP", ETag::step},
        {"SIGHT_CHECK", ETag::sightCheck},
        {"TUPLE", ETag::tuple},
        {"PARAM", ETag::param},
        {"MEASUREMENT", ETag::measurement},
        {"CLASSIFICATION", ETag::classification},
        {"DEVICE", ETag::device},
        {"MEDEVICE", ETag::device},
        {"TESTDEVICE", ETag::testDevice},
        {"GROUP", ETag::group},
        {"ROOM", ETag::room},
        {"PLANE", ETag::plane},
        {"BUILDING", ETag::building},
        {"PROPERTY", ETag::property},
        {"CUSTOMER", ETag::customer},
        {"TRANSLATION", ETag::translation},
        {"TRANSLATIONS", ETag::translations},
        {"MoFile", ETag::moFile},
        {"VARDOLIN", ETag::root},
    };
    using Unit = std::make_unsigned_t<Ch>;
    for (const auto& [text, tag] : kTags)
      if (text.size() == name.size() &&
          std::equal(text.begin(), text.end(), name.begin(),
                     [](char a, Ch b) { return static_cast<unsigned char>(a) == static_cast<Unit>(b); }))
        return tag;
    return ETag::other;
  }

  void Start(ETag tag, const CAttributeReader& attrs) {
    if (parents_.empty() && !CheckRoot(tag)) throw CXmlStop();
    if (parents_.size() >= static_cast<std::size_t>(kMaxXmlDepth)) {
      stop = stDepth;
      throw CXmlStop();
    }
    CStr_DBBase* parent = parents_.empty() ? nullptr : parents_.back();
    const bool inBlock = blockDepth_ != 0;
    CStr_DBBase* current =
        parents_.empty() ? nullptr : reader_.ParseElement(tag, attrs, parent, inBlock);
    if (!inBlock && current && current->GetTypeCode() == rtMoFile)
      blockDepth_ = parents_.size() + 1;
    if (tag == ETag::translation && current) {
      const auto* mo = current->GetTypeCode() == rtMoFile ? static_cast<CStr_MoFile*>(current)
                                                          : nullptr;
      if (mo && mo->Culture == "de-DE")
        texts_.push_back(
            {parents_.size(), WithoutControls(YStr(attrs.Value(u"Key")).Text()), {}, ++translationsStarted_});
    }
    parents_.push_back(current);
  }

  // The root element must be "VARDOLIN"; the counters restart.
  bool CheckRoot(ETag tag) {
    reader_.counters_.fill(0);
    if (tag == ETag::root) return true;
    stop = stRoot;
    return false;
  }

  struct CText {
    std::size_t depth;
    AnsiString key;
    std::u16string text;
    std::size_t order;  // among the translations of the load, by their start
  };
  CFileXML& reader_;
  // The record each open element passes to its children (null for none).
  std::vector<CStr_DBBase*> parents_;
  // The open "TRANSLATION" elements whose text is collected.
  std::vector<CText> texts_;
  // Translations started so far, and per key the start of the one taken.
  std::size_t translationsStarted_ = 0;
  std::map<AnsiString, std::size_t> translationOrder_;
  // The depth of the open translation block (its element's place in
  // parents_, counted from 1); 0 outside every block.
  std::size_t blockDepth_ = 0;
  CSharedTexts shared_;
};

namespace {

// The parse events of one load, walked as they come.
class CFileXMLHandler : public CStoppingErrors {
 public:
  explicit CFileXMLHandler(CFileXML& reader) : walk(reader) {}

  CRecordWalk walk;

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const Attributes& attrs) override {
    walk.Start(std::u16string_view(qname), CAttributeReader(attrs, walk.SharedTexts()));
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { walk.End(); }
  void characters(const XMLCh* const chars, const XMLSize_t length) override { walk.Characters(chars, length); }
};

}  // namespace

CFileXML::CFileXML() = default;
CFileXML::~CFileXML() = default;

template <class R>
R* CFileXML::NewRecord(ECounter counter, CStr_DBBase* parent) {
  auto* r = new R(parent);
  loaded_.emplace_back(r);
  // The records of every kind are numbered alike: one text for each number.
  const auto n = static_cast<std::size_t>(++counters_[counter]);
  if (n >= numbers_.size()) numbers_.resize(n + 1);
  if (numbers_[n].IsEmpty()) {
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, n).ptr;
    numbers_[n] = AnsiString(number, static_cast<int>(end - number));
  }
  r->recordKey = numbers_[n];
  return r;
}

CStr_DBBase* CFileXML::ParseElement(ETag tag, const CAttributeReader& a, CStr_DBBase* parent,
                                    bool inTranslationBlock) {
  // A translation block holds translations only, and it is gone once the
  // load ends: nothing else inside it, at any depth, becomes a record.
  if (inTranslationBlock)
    return tag == ETag::translations || tag == ETag::translation ? parent : nullptr;
  CStr_DBBase* const record = ReadElement(tag, a, parent);
  // A record made by this element keeps the texts the code page could not hold.
  if (record && !a.Losses().empty() && !loaded_.empty() && loaded_.back().get() == record)
    record->textsAsRead = std::make_unique<std::map<std::u16string, UnicodeString>>(std::move(a.Losses()));
  return record;
}

CStr_DBBase* CFileXML::ReadElement(ETag tag, const CAttributeReader& a, CStr_DBBase* parent) {
  switch (tag) {
    case ETag::customer: {
      auto* r = NewRecord<CStr_CUSTOMER>(cCustomer, parent);
      ReadIdAndText(a, *r);
      r->firstname = a.Text(u"firstname");
      r->lastname = a.Text(u"lastname");
      r->phone = a.Text(u"phone");
      r->handy = a.Text(u"handy");
      r->fax = a.Text(u"fax");
      r->mail = a.Text(u"mail");
      r->homepage = a.Text(u"homepage");
      r->notice = a.Text(u"notice");
      r->street = a.Text(u"street");
      r->zip = a.Text(u"zip");
      r->city = a.Text(u"city");
      r->country = a.Text(u"country");
      return r;
    }
    case ETag::property:
    case ETag::plane: {
      CStr_DBBase* r;
      CLocationTexts* texts;
      if (tag == ETag::property) {
        auto* p = NewRecord<CStr_PROPERTY>(cProperty, parent);
        r = p;
        texts = p;
      } else {
        auto* p = NewRecord<CStr_PLANE>(cPlane, parent);
        r = p;
        texts = p;
      }
      ReadIdAndText(a, *r);
      ReadLocation(a, *texts);
      return r;
    }
    case ETag::building: {
      auto* r = NewRecord<CStr_BUILDING>(cBuilding, parent);
      ReadIdAndText(a, *r);
      r->mains = a.Text(u"mains");
      r->mainsvoltage = a.Text(u"mainsvoltage");
      r->mainsfrequency = a.Text(u"mainsfrequency");
      r->meternumber = a.Text(u"meternumber");
      r->meterreading = a.Text(u"meterreading");
      r->system = a.Text(u"system");
      r->electricalutility = a.Text(u"electricalutility");
      r->notice = a.Text(u"notice");
      r->street = a.Text(u"street");
      r->zip = a.Text(u"zip");
      r->city = a.Text(u"city");
      r->country = a.Text(u"country");
      r->area = a.Text(u"area");
      return r;
    }
    case ETag::room: {
      auto* r = NewRecord<CStr_ROOM>(cRoom, parent);
      ReadIdAndText(a, *r);
      r->length = a.Text(u"length");
      r->width = a.Text(u"width");
      r->height = a.Text(u"height");
      r->areagross = a.Text(u"areagross");
      r->areanet = a.Text(u"areanet");
      r->volumegross = a.Text(u"volumegross");
      r->volumenet = a.Text(u"volumenet");
      r->flooringtype = a.Text(u"flooringtype");
      r->flooringmanufacturer = a.Text(u"flooringmanufacturer");
      r->flooringidentity = a.Text(u"flooringidentity");
      r->flooringcolor = a.Text(u"flooringcolor");
      r->notice = a.Text(u"notice");
      return r;
    }
    case ETag::testDevice:
    case ETag::device: {
      auto* r = NewRecord<CStr_TESTEDDEVICE>(cDevice, parent);
      ReadIdAndText(a, *r);
      r->type = a.Text(u"type");
      r->manufacturer = a.Text(u"manufacturer");
      r->serialno = a.Text(u"serialno");
      r->info = a.Text(u"info");
      r->costcentre = a.Text(u"costcentre");
      r->department = a.Text(u"department");
      if (tag == ETag::device) {
        r->customerref = a.Text(u"customerref");
        r->protection_class = a.Text(u"protection_class");
        r->retest_interval = a.Text(u"retest_interval");
      }
      return r;
    }
    case ETag::group: {
      auto* r = NewRecord<CStr_GROUP>(cGroup, parent);
      ReadIdAndText(a, *r);
      return r;
    }
    case ETag::measurement: {
      auto* r = NewRecord<CMeasurementObject>(cMeasurement, parent);
      r->tester = a.Text(u"tester");
      if (r->tester == "not defined") r->tester = AnsiString();
      r->sequence_name = a.Text(u"sequence_name");
      r->ulpe_ref = a.Text(u"ulpe_ref");
      r->info = a.Text(u"info");
      r->passed = a.Int(u"passed");
      r->authorisation = a.Int(u"authorisation");
      r->bmu = a.Int(u"bmu");
      r->sequence_mode = a.Int(u"sequence_mode");
      r->measurement_type = a.Int(u"measurement_type");
      // A date of another form than the tester's, or one that does not exist,
      // ends the load, naming the test it belongs to.
      const auto date = [&](CAttributeName name, auto what) {
        try {
          return a.Date(name);
        } catch (const System::Sysutils::EConvertError&) {
          const UnicodeString text = a.Wide(name);
          throw System::Exception(what() + u" „" + text + u"“ " +
                                  (IsDeviceDateTimeForm(text)
                                       ? UnicodeString(u"gibt es nicht.")
                                       : UnicodeString(u"ist kein Datum in der Form des Prüfgeräts "
                                                       u"(2021-05-12T10:30:15.000 oder 2021-05-12).")));
        }
      };
      r->time = date(u"time", [&] { return DeviceAbove(parent) + u": Das Prüfdatum"; });
      // 30.12.1899 00:00:00 is the date-time 0, which is "no date" as well.
      r->dated = !a.Wide(u"time").IsEmpty();
      r->nexttestduedate = date(u"nexttestduedate", [&] {
        return DeviceAbove(parent) + u", Prüfung " +
               (r->dated ? u"vom " + System::Sysutils::DateTimeToStr(r->time) : UnicodeString(u"ohne Prüfdatum")) +
               u": Das Datum der nächsten Prüfung";
      });
      return r;
    }
    case ETag::step: {
      auto* r = NewRecord<CImpMeasurementStep>(cStep, parent);
      r->txt = a.Text(u"txt");
      r->comment = a.Text(u"comment");
      r->duration = a.Text(u"duration");
      r->equipment = a.Text(u"equipment");
      r->equipment_no = a.Text(u"equipment_no");
      r->function = a.Text(u"function");
      r->passed = a.Int(u"passed");
      r->measurement_type = a.Int(u"measurement_type");
      r->step_type = a.Int(u"step_type");
      return r;
    }
    case ETag::tuple: {
      auto* r = NewRecord<CImpTuple>(cTuple, parent);
      r->duration = a.Text(u"duration");
      r->main = a.Flag(u"main");
      return r;
    }
    case ETag::value: {
      auto* r = NewRecord<CImpValue>(cValue, parent);
      r->name = a.Text(u"name");
      r->bmu_applicable = a.Flag(u"bmu_applicable");
      r->main = a.Flag(u"main");
      r->passed = a.Int(u"passed");
      r->precision = a.Int(u"precision");
      r->si = a.Int(u"si");
      r->rsign = a.Int(u"rsign");
      r->value = a.Wide(u"value");
      r->unit = a.Text(u"unit");
      return r;
    }
    // Values inside their parent record, dropped under any other parent.
    case ETag::param: {
      CStr_PARAMETER p;
      p.unit = a.Text(u"unit");
      p.index = a.Text(u"index");
      p.precision = a.Int(u"precision");
      p.txt = a.Text(u"txt");
      p.type = a.Int(u"type");
      p.value = a.Text(u"value");
      p.si = a.Int(u"si");
      p.value_str = a.Text(u"value_str");
      return AddToParent(parent, rtMeasurementStep, &CImpMeasurementStep::parameters, std::move(p));
    }
    case ETag::sightCheck: {
      CImpVisualCheck c;
      c.Flag = a.Int(u"answer");
      c.Question = a.Text(u"question");
      return AddToParent(parent, rtMeasurementStep, &CImpMeasurementStep::visualChecks, std::move(c));
    }
    case ETag::limit: {
      CImpLimit l;
      l.txt = a.Text(u"txt");
      l.condition = a.Text(u"condition");
      l.range = a.Int(u"range");
      l.si = a.Int(u"si");
      l.type = a.Int(u"type");
      l.value = a.Wide(u"value");
      return AddToParent(parent, rtValue, &CImpValue::limits, std::move(l));
    }
    case ETag::classification: {
      CImpClassification c;
      c.name = a.Text(u"name");
      c.type = a.Text(u"type");
      c.toTranslate = a.Flag(u"toTranslate");
      c.value = a.Text(u"value");
      return AddToParent(parent, rtMeasurement, &CMeasurementObject::classifications, std::move(c));
    }
    case ETag::moFile: {
      auto* r = new CStr_MoFile(parent);
      moFiles_.emplace_back(r);
      r->Culture = a.Text(u"Culture");
      r->version = a.Text(u"version");
      return r;
    }
    // Translations pass their parent record on to their children.
    case ETag::translations:
    case ETag::translation:
      return parent;
    default:
      return nullptr;
  }
}

namespace {

// The box of a walk that stopped early; false when it did not.
bool ShowStop(CRecordWalk::EStop stop) {
  if (stop == CRecordWalk::stRoot) ShowXmlError(45, UnicodeString());
  else if (stop == CRecordWalk::stDepth)
    ShowXmlError(27, u"0\nelement nesting deeper than " + IntToStr(kMaxXmlDepth) + u" levels");
  return stop != CRecordWalk::stNone;
}

}  // namespace

void CFileXML::Restart() {
  numbers_.clear();
  loaded_.clear();
  moFiles_.clear();
  loadedTranslations_.clear();
}

int CFileXML::Keep(CCompleteXMLObject& target) {
  for (auto& r : loaded_) target.database.records.push_back(r.release());
  for (auto& [key, text] : loadedTranslations_) translations[key] = text;
  return 0;
}

int CFileXML::Load(const UnicodeString& path, CCompleteXMLObject& target) {
  std::unique_ptr<CXmlPlatform> platform;
  try {
    platform = std::make_unique<CXmlPlatform>();
  } catch (const XMLException& e) {
    ShowXmlException(26, e);
    return static_cast<int>(e.getCode());
  }
  int result = -1;
  Restart();
  try {
    auto reader = CreateSafeSaxReader();
    CFileXMLHandler handler(*this);
    handler.errors.Source(path, shownName);
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    {
      // What the converter refuses, the reader refuses alike.
      const CXmlVersionCheck version(*reader);
      try {
        reader->parse(LocalFileInputSource(path.c_str()));
        handler.errors.CheckEnd(version.Encoding());
      } catch (const CXmlStop&) {
      }
    }
    if (!ShowStop(handler.walk.stop)) {
      if (handler.errors.Failed()) ShowXmlError(27, u"0\n" + handler.errors.Message());
      else result = Keep(target);
    }
  } catch (const XMLException& e) {
    ShowXmlException(27, e);
  } catch (const DOMException& e) {
    ShowXmlError(28, IntToStr(e.code) + u"\n" + UnicodeString(e.getMessage()));
  } catch (const System::Exception& e) {
    ShowXmlError(29, e.Message);
  } catch (const std::exception& e) {
    ShowXmlError(29, UnicodeString::FromUtf8(e.what()));
  }
  // Nothing of a failed load stays; the translation blocks are not kept.
  Restart();
  return result;
}

CFileXML::CHandOver::CHandOver(CFileXML& reader) : reader_(reader) {}

CFileXML::CHandOver::~CHandOver() = default;

void CFileXML::CHandOver::Begin() {
  reader_.Restart();
  walk_ = std::make_unique<CRecordWalk>(reader_);
  failure_.reset();
}

void CFileXML::CHandOver::Fail(int text, const UnicodeString& detail) {
  failure_ = std::make_unique<CFailure>(CFailure{text, detail});
}

// A failure ends the walk; the document goes on being handed over to the
// end all the same (its file is written), and Finish tells it.
void CFileXML::CHandOver::StartElement(const AnsiString& tag, const CXmlAttributes& attrs) {
  if (!walk_ || failure_ || walk_->stop != CRecordWalk::stNone) return;
  try {
    walk_->Start(tag.view(), CAttributeReader(attrs, walk_->SharedTexts()));
  } catch (const CXmlStop&) {
  } catch (const System::Exception& e) {
    Fail(29, e.Message);
  } catch (const std::exception& e) {
    Fail(29, UnicodeString::FromUtf8(e.what()));
  }
}

void CFileXML::CHandOver::EndElement() {
  if (walk_ && !failure_ && walk_->stop == CRecordWalk::stNone) walk_->End();
}

int CFileXML::CHandOver::Finish(CCompleteXMLObject& target) {
  int result = -1;
  if (!walk_) {
    // Nothing was handed over: no document, as a parse that delivers none.
    ShowXmlError(27, u"0\nno document");
  } else if (failure_) {
    ShowXmlError(failure_->text, failure_->detail);
  } else if (!ShowStop(walk_->stop)) {
    result = reader_.Keep(target);
  }
  walk_.reset();
  reader_.Restart();
  return result;
}

System::TDateTime CFileXML::ParseDateTime(const UnicodeString& text) { return ParseDeviceDateTime(text); }

}  // namespace VARD
