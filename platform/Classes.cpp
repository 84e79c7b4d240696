/*
 * Implements an ownership tree of components, and string lists that share one storage vector.
 * Inserting and removing keep the owner's vector and the child's owner pointer in step, and a
 * removal is announced down the tree before the link is cut, so that holders of the pointer can
 * let go of it. The lists take new items in through InsertItem and report through Changed, which
 * stays quiet while an update is open. Bulk operations add through the virtual Add, so a sorted
 * list keeps its order under them.
 */
#include "Classes.h"

#include <algorithm>

namespace System {

TObject::~TObject() = default;

// Written out by hand because the root has no parent reference for VCL_DEFINE_CLASS to chain to.
// The static is built on the first call, so a class registered at load finds its parent's
// reference whatever the initialisation order.
TClass TObject::StaticClass() {
  static const TMetaClass meta("TObject", nullptr);
  return &meta;
}

}  // namespace System

namespace Classes {

using System::Sysutils::CompareText;

VCL_DEFINE_CLASS(TComponent, TObject)

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

// The flag goes up before the children go. The owner is told last, when the derived parts are
// already destroyed: a Notification reached from here may compare the pointer but not use it as
// its derived class.
TComponent::~TComponent() {
  SetState(csDestroying, true);
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

// The search ignores case and may find this component itself, so renaming Edit1 to EDIT1 passes.
// Empty names are exempt and may repeat.
void TComponent::SetName(const UnicodeString& name) {
  if (owner_ && !name.IsEmpty()) {
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this)
      throw System::Sysutils::Exception(u"A component named " + name + u" already exists");
  }
  name_ = name;
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const UnicodeString& name) const {
  if (name.IsEmpty()) return nullptr;
  for (TComponent* c : components_)
    if (CompareText(c->Name(), name) == 0) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c->owner_ == this) return;
  if (c->owner_) c->owner_->RemoveComponent(c);
  components_.push_back(c);
  c->owner_ = this;
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  if (it == components_.end()) return;
  Notification(c, opRemove);
  // Searched afresh because Notification may have changed the vector and left the earlier iterator
  // invalid.
  components_.erase(std::find(components_.begin(), components_.end(), c));
  c->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Unlinked before the delete, so the child's destructor finds no owner and does not come back
    // to this list.
    RemoveComponent(c);
    delete c;
  }
}

void TComponent::FinishLoading() {
  for (TComponent* c : components_) c->FinishLoading();
  Loaded();
}

// Passes a removal on to the owned components, which pass it to theirs; an insertion goes no
// further. An override that does not call this base cuts its subtree off from removals.
void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove)
    for (TComponent* c : components_)
      if (c != component) c->Notification(component, operation);
}

VCL_DEFINE_CLASS(TDataModule, TComponent)
TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {}
TDataModule::~TDataModule() = default;

EStringListError::~EStringListError() = default;

// --- string lists ---------------------------------------------------------------

VCL_DEFINE_CLASS(TStrings, TObject)
VCL_DEFINE_CLASS(TStringList, TStrings)

TStrings::~TStrings() = default;
TStringList::~TStringList() = default;

void TStrings::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError(u"List index out of bounds (" + System::Sysutils::IntToStr(index) +
                           u")");
}

const UnicodeString& TStrings::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

void TStrings::Put(int index, const UnicodeString& s) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].text = s;
  Changed();
}

TObject* TStrings::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TStrings::PutObject(int index, TObject* o) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].object = o;
}

int TStrings::Add(const UnicodeString& s) {
  Insert(Count(), s);
  return Count() - 1;
}

int TStrings::AddObject(const UnicodeString& s, TObject* o) {
  const int i = Add(s);
  // On a sorted list that ignores duplicates, Add returns the existing entry's index, so that
  // entry's object is replaced.
  if (i >= 0 && i < Count()) items_[static_cast<size_t>(i)].object = o;
  return i;
}

void TStrings::Insert(int index, const UnicodeString& s) { InsertItem(index, s, nullptr); }

void TStrings::InsertItem(int index, const UnicodeString& s, TObject* o) {
  if (index != Count()) CheckIndex(index);  // inserting may also append
  items_.insert(items_.begin() + index, Item{s, o});
  Changed();
}

void TStrings::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  Changed();
}

void TStrings::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

int TStrings::CompareStrings(const UnicodeString& a, const UnicodeString& b) const {
  return caseSensitive_ ? a.Compare(b) : CompareText(a, b);
}

int TStrings::IndexOf(const UnicodeString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<size_t>(i)].text, s) == 0) return i;
  return -1;
}

void TStrings::Assign(const TStrings& other) {
  if (&other == this) return;
  BeginUpdate();
  items_.clear();
  AddStrings(other);
  EndUpdate();
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  // The copy keeps the loop valid when a list is added to itself, where adding would grow the
  // vector being read.
  const std::vector<Item> copy = other.items_;
  for (const Item& it : copy) AddObject(it.text, it.object);
  EndUpdate();
}

UnicodeString TStrings::Text() const {
  UnicodeString r;
  for (const Item& it : items_) r += it.text + u"\r\n";
  return r;
}

// Text after the last line end becomes an item only if there is some: "a\r\n\nb" gives a, an empty
// item and b, while "a\r\n" gives just a.
void TStrings::SetText(const UnicodeString& text) {
  BeginUpdate();
  items_.clear();
  const auto v = text.view();
  size_t start = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != u'\r' && v[i] != u'\n') continue;
    Add(UnicodeString(v.data() + start, static_cast<int>(i - start)));
    if (v[i] == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < v.size()) Add(UnicodeString(v.data() + start, static_cast<int>(v.size() - start)));
  EndUpdate();
}

UnicodeString TStrings::CommaText() const {
  UnicodeString r;
  for (size_t n = 0; n < items_.size(); ++n) {
    const UnicodeString& s = items_[n].text;
    // An empty item is written as two quotes, which keeps a list of one empty item apart from an
    // empty list. Inner quotes are doubled: the items a b and c"d become "a b","c""d".
    bool quote = s.IsEmpty();
    for (char16_t c : s.view())
      if (c <= u' ' || c == u',' || c == u'"') quote = true;
    if (n) r += u',';
    if (!quote) {
      r += s;
      continue;
    }
    r += u'"';
    for (char16_t c : s.view()) {
      if (c == u'"') r += u'"';
      r += c;
    }
    r += u'"';
  }
  return r;
}

void TStrings::SetCommaText(const UnicodeString& text) {
  BeginUpdate();
  items_.clear();
  const auto v = text.view();
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < v.size() && v[i] > 0 && v[i] <= u' ') ++i;
  };
  skipBlanks();
  while (i < v.size()) {
    UnicodeString item;
    if (v[i] == u'"') {
      ++i;
      while (i < v.size()) {
        if (v[i] == u'"') {
          if (i + 1 < v.size() && v[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += v[i++];
      }
    } else {
      // Unquoted items end at a blank as well as at a comma, so a b,c gives three items, and a,,b
      // has an empty one in the middle.
      const size_t s = i;
      while (i < v.size() && v[i] > u' ' && v[i] != u',') ++i;
      item = UnicodeString(v.data() + s, static_cast<int>(i - s));
    }
    Add(item);
    skipBlanks();
    if (i < v.size() && v[i] == u',') {
      ++i;
      skipBlanks();
      if (i == v.size()) Add(UnicodeString());  // a trailing comma ends with an empty item
    }
  }
  EndUpdate();
}

void TStrings::BeginUpdate() { ++updateCount_; }

// Updates nest: only the outermost call reports, once for the whole batch and even if nothing
// changed. An unmatched call is ignored.
void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TStrings::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TStringList::SetSorted(bool on) {
  if (on && !sorted_) {
    // Set before sorting, so an OnChange handler run by Sort already sees the list as sorted.
    sorted_ = true;
    Sort();
  }
  sorted_ = on;
}

void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
    return CompareStrings(a.text, b.text) < 0;
  });
  Changed();
}

bool TStringList::Find(const UnicodeString& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareStrings(items_[static_cast<size_t>(mid)].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      // With dupAccept the search goes on to the first of several equal items: in a, b, b, c a
      // search for b hits index 1, then looks at 0 and ends with lo at 1. Otherwise one match is
      // enough, and lo = mid ends the loop because hi is already mid - 1.
      if (c == 0) {
        found = true;
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TStringList::Add(const UnicodeString& s) {
  if (!sorted_) return TStrings::Add(s);
  int index;
  if (Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError(u"String list does not allow duplicates");
  }
  // Reached for new text or with dupAccept, where the item lands before its equals. InsertItem is
  // called directly because Insert refuses sorted lists.
  InsertItem(index, s, nullptr);
  return index;
}

void TStringList::Insert(int index, const UnicodeString& s) {
  if (sorted_) throw EStringListError(u"Operation not allowed on sorted list");
  TStrings::Insert(index, s);
}

int TStringList::IndexOf(const UnicodeString& s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

}  // namespace Classes
