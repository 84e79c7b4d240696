// The device database model: record defaults, the container's ownership and
// deletion order, and the three search predicates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "VARD_CompleteXMLObject.h"
#include "VARD_DeviceDatabase.h"
#include "VARD_ImportRecords.h"

namespace {

using namespace VARD;

TEST(DeviceDatabase, NewRecordsHaveTheirTypeCodeParentAndEmptyFields) {
  CStr_CUSTOMER parent(nullptr);
  struct Row {
    int code;
    std::function<CStr_DBBase*(CStr_DBBase*)> make;
  };
  const std::vector<Row> rows = {
      {1, [](CStr_DBBase* p) { return new CStr_CUSTOMER(p); }},
      {2, [](CStr_DBBase* p) { return new CStr_BUILDING(p); }},
      {3, [](CStr_DBBase* p) { return new CStr_PROPERTY(p); }},
      {4, [](CStr_DBBase* p) { return new CStr_PLANE(p); }},
      {5, [](CStr_DBBase* p) { return new CStr_ROOM(p); }},
      {6, [](CStr_DBBase* p) { return new CStr_TESTEDDEVICE(p); }},
      {7, [](CStr_DBBase* p) { return new CStr_GROUP(p); }},
      {8, [](CStr_DBBase* p) { return new CMeasurementObject(p); }},
      {9, [](CStr_DBBase* p) { return new CImpMeasurementStep(p); }},
      {10, [](CStr_DBBase* p) { return new CImpTuple(p); }},
      {11, [](CStr_DBBase* p) { return new CImpValue(p); }},
      {12, [](CStr_DBBase* p) { return new CStr_MoFile(p); }},
      {17, [](CStr_DBBase* p) { return new CStr_FLOOR(p); }},
  };
  for (const Row& row : rows) {
    for (CStr_DBBase* p : {static_cast<CStr_DBBase*>(nullptr), static_cast<CStr_DBBase*>(&parent)}) {
      std::unique_ptr<CStr_DBBase> r(row.make(p));
      EXPECT_EQ(r->GetTypeCode(), row.code);
      EXPECT_EQ(r->GetParent(), p);
      EXPECT_TRUE(r->id.IsEmpty() && r->txt.IsEmpty() && r->recordKey.IsEmpty() &&
                  r->pathKey.IsEmpty());
      EXPECT_EQ(r->hostKey, 0);
      EXPECT_EQ(r->customerHostKey, 0);
    }
  }
  CStr_TESTEDDEVICE dev(nullptr);
  EXPECT_FALSE(dev.isMedical);
  EXPECT_TRUE(dev.groups.empty() && dev.measurements.empty());
  EXPECT_EQ(dev.hazardClass, 0);
  EXPECT_TRUE(dev.serialno.IsEmpty() && dev.customerref.IsEmpty());
  CImpValue v(nullptr);
  EXPECT_EQ(v.si, -1);
  EXPECT_EQ(v.precision, -1);
  EXPECT_EQ(v.rsign, -1);
  EXPECT_TRUE(CImpClassification().toTranslate);
}

// A record that notes its own deletion.
class CNoted : public CStr_DBBase {
 public:
  CNoted(int n, std::vector<int>& log) : CStr_DBBase(rtGroup, nullptr), n_(n), log_(log) {}
  ~CNoted() override { log_.push_back(n_); }

 private:
  int n_;
  std::vector<int>& log_;
};

TEST(DeviceDatabase, ContainerDeletesItsRecordsLastFirstSkippingNullEntries) {
  std::vector<int> log;
  {
    CCompleteXMLObject loaded;
    auto& records = loaded.database.records;
    records.push_back(new CNoted(1, log));
    records.push_back(nullptr);
    records.push_back(new CNoted(2, log));
    records.push_back(new CNoted(3, log));
  }
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
  { CDatabaseObject empty; }
}

TEST(DeviceDatabase, DeletingADeviceLeavesItsGroupsAndMeasurementsToTheContainer) {
  CDatabaseObject db;
  auto* group = new CStr_GROUP(nullptr);
  auto* test = new CMeasurementObject(group);
  db.records = {group, test};
  {
    CStr_TESTEDDEVICE device(nullptr);
    device.groups.push_back(group);
    device.measurements.push_back(test);
  }
  group->txt = "still alive";  // the sanitizer reports a use after free here
  test->tester = "still alive";
}

// A record larger than the records' blocks cut.
class CLarge : public CStr_DBBase {
 public:
  CLarge() : CStr_DBBase(rtGroup, nullptr) {}
  char filler[3000] = {};
};

// The records' memory: places cut from blocks shared by all records, freed
// places taken again, blocks given back once no record is left. Each record
// keeps its own texts and numbers however many come and go around it (more
// than fit one block).
TEST(DeviceDatabase, RecordsKeepTheirContentWhileOthersAreMadeAndFreed) {
  std::map<CStr_DBBase*, int> live;
  int made = 0;
  auto make = [&] {
    const int n = made++;
    CStr_DBBase* r;
    switch (n % 4) {
      case 0: {
        auto* v = new CImpValue(nullptr);
        v->si = n;
        r = v;
        break;
      }
      case 1: {
        auto* s = new CImpMeasurementStep(nullptr);
        s->step_type = n;
        r = s;
        break;
      }
      case 2: r = new CImpTuple(nullptr); break;
      default: r = n % 1000 == 3 ? static_cast<CStr_DBBase*>(new CLarge) : new CMeasurementObject(nullptr); break;
    }
    r->id = AnsiString(std::to_string(n).c_str());
    r->hostKey = n;
    EXPECT_TRUE(live.emplace(r, n).second) << "record " << n << " took a place in use";
  };
  auto check = [&] {
    for (const auto& [r, n] : live) {
      ASSERT_EQ(r->id, AnsiString(std::to_string(n).c_str()));
      ASSERT_EQ(r->hostKey, n);
      if (auto* v = dynamic_cast<CImpValue*>(r)) ASSERT_EQ(v->si, n);
      if (auto* s = dynamic_cast<CImpMeasurementStep*>(r)) ASSERT_EQ(s->step_type, n);
    }
  };
  auto freeAll = [&](auto&& which) {
    for (auto it = live.begin(); it != live.end();)
      if (which(it->second)) {
        delete it->first;
        it = live.erase(it);
      } else {
        ++it;
      }
  };
  for (int round = 0; round < 2; ++round) {
    while (made < (round + 1) * 40000) make();
    check();
    freeAll([](int n) { return n % 3 == 0; });
    for (int i = 0; i < 15000; ++i) make();
    check();
    freeAll([](int) { return true; });
  }
  std::unique_ptr<CStr_DBBase> again(new CImpValue(nullptr));
  EXPECT_EQ(static_cast<CImpValue*>(again.get())->si, -1);
}

// Records freed in the order they were made, while the customers and
// location levels stay: the blocks the freed records filled go back at
// once, also with a level made between every few records.
TEST(DeviceDatabase, RecordsFreedInTheOrderTheyWereMadeGiveTheirBlocksBackWhileTheLevelsStay) {
  const std::size_t before = CStr_DBBase::BlockBytes();
  std::vector<std::unique_ptr<CStr_DBBase>> levels, tests;
  for (int device = 0; device < 20000; ++device) {
    if (device % 10 == 0) {
      levels.emplace_back(device % 50 == 0 ? static_cast<CStr_DBBase*>(new CStr_CUSTOMER(nullptr))
                                           : new CStr_ROOM(nullptr));
      levels.back()->hostKey = device;
    }
    for (int i = 0; i < 6; ++i) tests.emplace_back(new CImpMeasurementStep(nullptr));
  }
  // (some 25 MB of blocks in a 64-bit process, 17 MB in a 32-bit one)
  const std::size_t filled = CStr_DBBase::BlockBytes() - before;
  ASSERT_GT(filled, std::size_t{12} << 20);
  for (std::size_t i = 0; i + 1000 < tests.size(); ++i) tests[i].reset();
  EXPECT_LE(CStr_DBBase::BlockBytes() - before, std::size_t{4} << 20) << "of " << filled << " bytes";
  for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(levels[i]->hostKey, static_cast<std::int64_t>(i * 10));
}

// The bytes of the process's address space that are mapped; 0 when the
// list of mappings cannot be read (qemu-i386 makes it up in a file of its
// own, which a busy machine may refuse for a moment: asked again then).
std::uint64_t MappedBytes() {
  for (int attempt = 0; attempt < 20; ++attempt, ::usleep(50000)) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) continue;
    std::uint64_t bytes = 0;
    char line[1024];
    unsigned long long start = 0, end = 0;
    while (std::fgets(line, sizeof line, maps))
      if (std::sscanf(line, "%llx-%llx", &start, &end) == 2) bytes += end - start;
    const bool read = !std::ferror(maps);
    std::fclose(maps);
    if (read && bytes > 0) return bytes;
  }
  return 0;
}

// The records' 2-MB blocks are large pages where those are had (64-bit
// Linux): each aligned to one, its first record right after the block's
// header at a 2-MB boundary. In a 32-bit process none is aligned, so that a
// block costs no more address space than its size (an aligned one costs
// twice).
TEST(DeviceDatabase, TwoMegabyteBlocksAreAlignedToLargePagesOnlyWhereThoseAreHad) {
  constexpr std::size_t kPage = std::size_t{2} << 20, kHeader = alignof(std::max_align_t);
  constexpr std::size_t kBytes = std::size_t{24} << 20;  // the growing blocks, then about ten of 2 MB
  std::vector<std::unique_ptr<CImpValue>> records;
  records.reserve(kBytes / sizeof(CImpValue) + 1);
  const std::uint64_t before = MappedBytes();
  ASSERT_GT(before, 0u) << "the process's mappings cannot be read";
  // (records are cut one after another: a block's first record is one that
  // does not follow the record made before it; a record inside a block may
  // sit at a 2-MB boundary in any build)
  constexpr std::uintptr_t kStride = (sizeof(CImpValue) + kHeader - 1) / kHeader * kHeader;
  std::uintptr_t last = 0;
  std::size_t atPage = 0;
  while (records.size() * sizeof(CImpValue) < kBytes) {
    records.emplace_back(new CImpValue(nullptr));
    const auto at = reinterpret_cast<std::uintptr_t>(records.back().get());
    if (at != last + kStride && at % kPage == kHeader) ++atPage;
    last = at;
  }
  const std::uint64_t after = MappedBytes();
  ASSERT_GT(after, 0u) << "the process's mappings cannot be read";
  const std::uint64_t grown = after - before;
  if (sizeof(void*) == 8) {
    EXPECT_GE(atPage, 8u);
  } else {
    // (a block from the heap sits anywhere: one may fall on a boundary by
    // chance; an aligned one costs twice its size)
    EXPECT_LE(atPage, 1u);
    EXPECT_LT(grown, kBytes + kBytes / 2) << "mappings grew by " << grown << " bytes for " << kBytes
                                          << " bytes of records";
  }
}

TEST(DeviceDatabase, ConfigurationModelStartsEmpty) {
  CCompleteXMLObject o;
  EXPECT_TRUE(o.tester.IsEmpty());
  EXPECT_TRUE(o.configuration.IsEmpty());
  EXPECT_TRUE(o.database.records.empty());
  o.configuration.hardware.boards.entries.emplace_back();
  EXPECT_FALSE(o.configuration.IsEmpty());
}

struct FindFixture : ::testing::Test {
  FindFixture() {
    auto add = [this](CStr_DBBase* r, const char* id, const char* txt, const char* path) {
      r->id = id;
      r->txt = txt;
      r->pathKey = path;
      db.records.push_back(r);
    };
    add(new CStr_PROPERTY(nullptr), "P1", "Werk", "a");
    add(new CStr_PROPERTY(nullptr), "P2", "WERK", "a");
    add(new CStr_BUILDING(nullptr), "B1", "Halle", "a");
    db.records.push_back(nullptr);
    add(new CStr_BUILDING(nullptr), "B2", "Halle", "b");
    add(new CStr_ROOM(nullptr), "R1", "B\xfcro", "");
  }
  long Pos(CObjectPtrVec::iterator it) { return it - db.records.begin(); }
  CDatabaseObject db;
};

TEST_F(FindFixture, ByTextIsExactInCaseAndType) {
  auto& r = db.records;
  EXPECT_EQ(Pos(FindObjectByTypeAndText(r.begin(), r.end(), u"WERK", rtProperty)), 1);
  EXPECT_EQ(Pos(FindObjectByTypeAndText(r.begin(), r.end(), u"Werk", rtProperty)), 0);
  EXPECT_EQ(Pos(FindObjectByTypeAndText(r.begin(), r.end(), u"werk", rtProperty)), 6);
  EXPECT_EQ(Pos(FindObjectByTypeAndText(r.begin(), r.end(), u"Halle", rtProperty)), 6);
  EXPECT_EQ(Pos(FindObjectByTypeAndText(r.begin() + 3, r.end(), u"Halle", rtBuilding)), 4);
  // A wide search text reaches the record through the 8-bit code page.
  EXPECT_EQ(Pos(FindObjectByTypeAndText(r.begin(), r.end(), u"B\u00fcro", rtRoom)), 5);
}

TEST_F(FindFixture, ByTextsNeedsThePathToo) {
  auto& r = db.records;
  EXPECT_EQ(Pos(FindObjectByTypeAndTexts(r.begin(), r.end(), u"b", u"Halle", rtBuilding)), 4);
  EXPECT_EQ(Pos(FindObjectByTypeAndTexts(r.begin(), r.end(), u"c", u"Halle", rtBuilding)), 6);
}

TEST_F(FindFixture, ByIdAndEmptyRanges) {
  auto& r = db.records;
  EXPECT_EQ(Pos(FindObjectByTypeAndId(r.begin(), r.end(), "B2", rtBuilding)), 4);
  EXPECT_EQ(Pos(FindObjectByTypeAndId(r.begin(), r.end(), "B2", rtProperty)), 6);
  EXPECT_EQ(Pos(FindObjectByTypeAndId(r.begin() + 2, r.begin() + 2, "B1", rtBuilding)), 2);
  EXPECT_EQ(Pos(FindObjectByTypeAndText(r.end(), r.end(), u"Werk", rtProperty)), 6);
  EXPECT_EQ(Pos(FindObjectByTypeAndTexts(r.begin(), r.begin(), u"a", u"Werk", rtProperty)), 0);
}

}  // namespace
