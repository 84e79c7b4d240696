/*
 * Builds a local copy of a host record type's description and gives access to its parts. The
 * constructor links to the host first and then runs Fill, because the host's "Init" needs that
 * link; Fill copies the init structure member by member and clamps the counts of the fixed arrays.
 * Field definitions are only allocated there, and GetFieldDef fetches their contents one at a time
 * when asked. The registrations at the end publish creation and deletion under the class's name.
 */
#include "AW_RoObjectDef.h"

#include <memory>

#include "BTL_Stream.h"

namespace AW {

namespace {
HostFunction<void, TLink, KW::CRoObjectDefInit*> hfInit(CRoObjectDef::kHostClass, "Init");
HostFunction<void, TLink, std::int32_t, CRoFieldDef*> hfGetFieldDef(CRoObjectDef::kHostClass,
                                                                     "GetFieldDef");
HostFunction<std::int32_t, TLink, const UnicodeString*> hfGetFieldNo(CRoObjectDef::kHostClass,
                                                                     "GetFieldNo");

// A count handed over by the host, kept inside the array it fills.
std::int32_t Bounded(std::int32_t count, std::int32_t max, int line) {
  // A count outside 0 to max is reported and then clamped, so the copy loops stay inside their
  // arrays if the report returns: with a max of 16, a count of 20 becomes 16 and -3 becomes 0.
  if (count < 0 || count > max) {
    ::AssertionFailed("count <= capacity", "AW_RoObjectDef", line);
    return count < 0 ? 0 : max;
  }
  return count;
}
}  // namespace

void CRoFieldNos::Assign(const std::int32_t* items, std::int32_t count) {
  // Clearing comes first, so null items or a count of zero or less leave an empty list, not the
  // old one.
  items_.Clear();
  if (!items) return;
  if (count > 0) items_.Reserve(static_cast<std::uint32_t>(count));
  for (std::int32_t i = 0; i < count; ++i) items_.Add(items[i]);
}

std::int32_t CRoFieldNos::Get(std::int32_t pos) const {
  if (pos < 0 || pos >= GetCount()) return -1;
  return items_[static_cast<std::uint32_t>(pos)];
}

CRoObjectDef::CRoObjectDef(TLink handle, int mode) : link_(0) {
  // -1 marks an unused slot: Fill overwrites only as many entries as the host's counts cover.
  for (auto& r : refs1_) r = -1;
  for (auto& r : refs2_) r = -1;
  for (auto& r : table2_) r = -1;
  link_ = LinkToHost(this, mode, handle, kHostClass);
  // The destructor does not run when a constructor throws, so the array and the link are given
  // back by hand. If Fill fails before its allocation, fieldDefs_ is still null, which delete[]
  // accepts.
  try {
    Fill();
  } catch (...) {
    delete[] fieldDefs_;
    ReleaseLink(link_, kHostClass);
    throw;
  }
}

void CRoObjectDef::Fill() {
  auto init = std::make_unique<KW::CRoObjectDefInit>();
  hfInit(link_, init.get());
  const KW::CRoObjectDefInit& r = *init;
  value4_ = r.Value4;
  hasTable2_ = r.HasTable2;
  value12_ = r.Value12;
  value16_ = r.Value16;
  kind_ = r.Kind;
  flag24_ = r.Flag24;
  flag1360_ = r.Flag1360;
  text1_ = r.Text1;
  typeName_ = r.TypeName;
  text3_ = r.Text3;
  text4_ = r.Text4;
  text5_ = r.Text5;
  text7_ = r.Text7;
  // This count sizes its own array, so it has no upper limit; a negative one becomes 0.
  fieldCount_ = r.FieldCount < 0 ? 0 : r.FieldCount;
  fieldDefs_ = new CRoFieldDef[static_cast<std::size_t>(fieldCount_)];
  count52_ = r.Count52;
  pk_.Assign(r.PK, Bounded(r.PKCount, kMaxKeyFields, 77));
  sk_.Assign(r.SK, Bounded(r.SKCount, kMaxKeyFields, 78));
  text6_ = r.Text6;
  refCount_ = Bounded(r.RefCount, kMaxRefs, 81);
  for (int i = 0; i < refCount_; ++i) {
    refs1_[i] = r.Refs1[i];
    refs2_[i] = r.Refs2[i];
  }
  // Without the flag the host's count is ignored and the whole table keeps its -1 entries.
  table2Count_ = hasTable2_ ? Bounded(r.Table2Count, kMaxTable2, 87) : 0;
  for (int i = 0; i < table2Count_; ++i) table2_[i] = r.Table2[i];
  table3Count_ = Bounded(r.Table3Count, kMaxTable3, 90);
  for (int i = 0; i < table3Count_; ++i) table3_[i] = r.Table3[i];
}

CRoObjectDef::~CRoObjectDef() {
  ReleaseLink(link_, kHostClass);
  delete[] fieldDefs_;
  delete[] indexDefs_;
  if (referenceDefs_)
    for (CRoReferenceDef* d : *referenceDefs_) delete d;
  delete referenceDefs_;
  delete fieldDefList1_;
  delete fieldDefList2_;
  for (int i = 0; i < kMaxRefs; ++i) {
    delete refDefs_[i];
    delete refFieldNos_[i];
    delete refFieldDefs_[i];
  }
  for (int i = 0; i < kMaxTable2; ++i)
    for (int j = 0; j < 3; ++j) {
      delete table2FieldNos_[i][j];
      delete table2FieldDefs_[i][j];
    }
}

std::int32_t CRoObjectDef::GetFieldNo(const UnicodeString& name) {
  return hfGetFieldNo(link_, &name);
}

CRoFieldDef& CRoObjectDef::GetFieldDef(std::int32_t pos) {
  if (pos < 0 || pos >= fieldCount_)
    throw System::Exception(UnicodeString(u"Feldposition ") + System::Sysutils::IntToStr(pos) +
                            u" außerhalb von " + typeName_);
  CRoFieldDef& def = fieldDefs_[pos];
  // An unset Name means the entry has not been fetched yet. The host fills it in place, so later
  // calls skip the host; the returned reference lives as long as this object.
  if (!def.Name) hfGetFieldDef(link_, pos, &def);
  return def;
}

void CRoObjectDef::WriteTypeName(BTL::COutStream& out) const {
  out << typeName_;
  if (kind_ == 2)
    out << ".S";
  else if (kind_ == 3)
    out << ".L";
}

const UnicodeString& CRoObjectDef::GetText(int n) const {
  switch (n) {
    case 1: return text1_;
    case 3: return text3_;
    case 4: return text4_;
    case 5: return text5_;
    case 6: return text6_;
    case 7: return text7_;
    // Number 2, like any number without a case, gives the type name.
    default: return typeName_;
  }
}

namespace {
void* AWCALL Ex_NewObject(TLink handle) { return ExportNewObject<CRoObjectDef>(handle); }
void AWCALL Ex_DelObject(CRoObjectDef* o) { ExportDelObject(o); }

using KW::Fn;
const KW::CExportRegistration g_exports("CRoObjectDef", {{"NewObject", Fn<Ex_NewObject>()},
                                                         {"DelObject", Fn<Ex_DelObject>()}});
const ClassRegistration g_class("AW::CRoObjectDef", &ClassFactory<CRoObjectDef>);
}  // namespace

}  // namespace AW
