// What the test host keeps of a long run: its table of handles, the released
// handles and the call log, each bounded however many calls the run makes,
// and the values of its records in a block each.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "HandleTable.h"
#include "HostDatabase.h"
#include "TestHost.h"

namespace {

TEST(HostBookkeeping, HandleTableFindsAndWalksItsEntriesAcrossPagesInHandleOrder) {
  TH::HandleTable<std::string> table;
  for (int h : {5000, 3, 1023, 1024, 2047, 70000}) table.Emplace(h, std::to_string(h));
  table.erase(1024);
  table.erase(70000);  // the last entry of its page
  table.erase(4);      // none: nothing happens
  std::vector<int> order;
  for (const auto& [h, value] : table) {
    order.push_back(h);
    EXPECT_EQ(value, std::to_string(h));
  }
  EXPECT_EQ(order, (std::vector<int>{3, 1023, 2047, 5000}));
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.find(1024), table.end());
  EXPECT_EQ(table.Find(70000), nullptr);
  EXPECT_EQ(table.Find(-1), nullptr);
  EXPECT_THROW(table.at(4), std::out_of_range);
  table[70001] = "new";
  EXPECT_EQ(table.at(70001), "new");
  EXPECT_EQ(table.size(), 5u);
}

// Entries that count themselves: each one made is destroyed once, by its
// table, and never read after it was taken out.
struct Counted {
  static inline int live = 0;
  int handle;
  explicit Counted(int h) : handle(h) { ++live; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() {
    --live;
    handle = -1;
  }
};

TEST(HostBookkeeping, HandleTableReusesEmptiedPagesAndStillRefusesReleasedHandles) {
  {
    TH::HandleTable<Counted> table;
    // Handles in a row, each released a few pages after it came, as a long
    // import hands them out: pages are emptied and taken again.
    constexpr int kHandles = 10000, kHeld = 2500;
    for (int h = 0; h < kHandles; ++h) {
      EXPECT_EQ(table.Emplace(h, h).handle, h);
      if (h >= kHeld) table.erase(h - kHeld);
      ASSERT_EQ(Counted::live, static_cast<int>(table.size())) << h;
    }
    for (int h : {0, 1023, 1024, 5000, kHandles - kHeld - 1}) {
      EXPECT_EQ(table.Find(h), nullptr) << h;
      EXPECT_EQ(table.count(h), 0u) << h;
      EXPECT_THROW(table.at(h), std::out_of_range) << h;
    }
    int expected = kHandles - kHeld, walked = 0;
    for (const auto& [h, entry] : table) {
      ASSERT_EQ(h, expected++);
      EXPECT_EQ(entry.handle, h);
      ++walked;
    }
    EXPECT_EQ(walked, kHeld);
    // An entry put in again under its handle replaces the one there.
    table.Emplace(kHandles - 1, 7);
    EXPECT_EQ(table.at(kHandles - 1).handle, 7);
    EXPECT_EQ(Counted::live, kHeld);
    table.clear();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(table.begin(), table.end());
    table.Emplace(3, 3);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(HostBookkeeping, ALongRunKeepsTheNewestLogLinesAndReleasedHandles) {
  TH::TestHost host;
  int object = 0;
  std::vector<AW::TLink> handles;
  for (std::size_t i = 0; i < TH::TestHost::kReleasedLinks + 10; ++i)
    handles.push_back(host.NewLink("CValues", &object));
  for (AW::TLink h : handles) host.DelLink(h, "CValues");
  // The oldest releases are forgotten, the newest kept with their release.
  EXPECT_EQ(host.links.size(), TH::TestHost::kReleasedLinks);
  EXPECT_EQ(host.links.count(handles.front()), 0u);
  EXPECT_FALSE(host.links.at(handles.back()).live);
  EXPECT_EQ(host.links.at(handles.back()).releasedAs, "CValues");
  // A forgotten handle released again is still refused.
  host.DelLink(handles.front(), "CValues");
  EXPECT_EQ(host.linkErrors.size(), 1u);
  // The log holds the newest lines, the last one last.
  ASSERT_EQ(host.callLog.size(), TH::TestHost::kLogLines);
  EXPECT_EQ(host.callLog.back(), "CValues.DelLink " + std::to_string(handles.front()));
  EXPECT_EQ(host.CountCalls("CValues.DelLink"), static_cast<int>(TH::TestHost::kLogLines));
  EXPECT_EQ(host.CountCalls("CValues.NewLink"), 0);
}

// A table that hands out its handles gives a released slot to the next
// handle; the released handle names nothing any more.
TEST(HostBookkeeping, AReleasedSlotGoesToTheNextHandleAndTheReleasedHandleIsRefused) {
  using Table = TH::HandleTable<std::string>;
  constexpr int kSlot = (1 << Table::kSlotBits) - 1;
  Table table(10);
  const int first = table.Add("first"), second = table.Add("second");
  EXPECT_EQ(first, 10);
  EXPECT_EQ(second, 11);
  table.erase(first);
  const int third = table.Add("third");
  EXPECT_EQ(third & kSlot, first);
  EXPECT_NE(third, first);
  EXPECT_EQ(table.Find(first), nullptr);
  EXPECT_EQ(table.count(first), 0u);
  EXPECT_EQ(table.find(first), table.end());
  EXPECT_THROW(table.at(first), std::out_of_range);
  EXPECT_THROW(table.Emplace(first, "stale"), std::logic_error);
  table.erase(first);  // nothing: the slot's entry is the third's
  ASSERT_NE(table.Find(third), nullptr);
  EXPECT_EQ(*table.Find(third), "third");
  EXPECT_EQ(table.size(), 2u);
  // A slot whose generations are used up is not used again.
  int last = third;
  for (std::uint32_t g = 2; g < Table::kGenerations; ++g) {
    table.erase(last);
    last = table.Add("again");
    ASSERT_EQ(last & kSlot, first) << g;
  }
  table.erase(last);
  EXPECT_EQ(table.Add("fresh"), 12);
  EXPECT_EQ(table.Find(last), nullptr);
}

// An import of 100,000 devices holds more than two million links at once.
TEST(HostBookkeeping, AHandingOutTableHoldsMillionsOfLiveHandles) {
  TH::HandleTable<char> table;
  constexpr int kLive = 3'000'000;
  int last = -1;
  for (int i = 0; i < kLive; ++i) ASSERT_NO_THROW(last = table.Add('x')) << i;
  EXPECT_EQ(table.size(), static_cast<std::size_t>(kLive));
  ASSERT_NE(table.Find(last), nullptr);
  EXPECT_EQ(*table.Find(last), 'x');
}

TEST(HostBookkeeping, AForgottenLinkHandleIsRefusedOnceItsSlotHoldsANewLink) {
  TH::TestHost host;
  int object = 0, other = 0;
  std::vector<AW::TLink> handles;
  for (std::size_t i = 0; i < TH::TestHost::kReleasedLinks + 1; ++i)
    handles.push_back(host.NewLink("CValues", &object));
  for (AW::TLink h : handles) host.DelLink(h, "CValues");
  const AW::TLink next = host.NewLink("CResults", &other);
  EXPECT_EQ(next & ((1 << TH::HandleTable<int>::kSlotBits) - 1), handles.front());
  host.DelLink(handles.front(), "CValues");
  EXPECT_EQ(host.linkErrors.size(), 1u);
  ASSERT_TRUE(host.links.count(next));
  EXPECT_TRUE(host.links.at(next).live);
  EXPECT_EQ(host.links.at(next).object, &other);
  EXPECT_EQ(host.LiveLinks("CResults"), 1u);
}

// A record's texts and numbers in one block: a text set again takes its old
// place when it fits there, else the block's end; a block that grows keeps
// the texts in use; a copy is a record of its own.
TEST(HostBookkeeping, ARecordsTextsAndNumbersKeepTheirValuesAsTheBlockGrows) {
  TH::RecordValues values;
  values.Assign(5, 4);
  std::vector<std::string> texts(5);
  auto set = [&](std::size_t field, const std::string& text) {
    values.SetText(field, text);
    texts[field] = text;
  };
  set(0, "kurz");
  values[1].i = -7;
  values[1].null = false;
  set(2, std::string(40, 'x'));
  set(0, "ab");                   // shorter: in its place
  set(2, std::string(300, 'y'));  // longer: the block grows
  set(3, "");
  values.SetText(4, values.Text(2).substr(10, 20));  // a text of the record itself
  texts[4] = texts[2].substr(10, 20);
  for (std::size_t round = 0; round < 50; ++round)
    set(round % 2 ? 0 : 4, std::string(round, static_cast<char>('a' + round % 26)));
  const TH::RecordValues copy = values;
  set(0, "nur im Original");
  for (std::size_t f : {0u, 2u, 3u, 4u}) {
    EXPECT_EQ(values.Text(f), texts[f]) << f;
    EXPECT_FALSE(values[f].null) << f;
  }
  EXPECT_EQ(copy.Text(2), texts[2]);
  EXPECT_NE(copy.Text(0), texts[0]);
  EXPECT_EQ(values[1].i, -7);
  EXPECT_EQ(copy[1].i, -7);
  // Only the texts in use count.
  std::uint32_t held = 0;
  for (std::size_t f : {0u, 2u, 3u, 4u}) held += static_cast<std::uint32_t>(texts[f].size());
  EXPECT_EQ(values.TextBytes(), held);
  values.Reset(2);
  EXPECT_TRUE(values[2].null);
  EXPECT_EQ(values.Text(2), "");
}

}  // namespace
