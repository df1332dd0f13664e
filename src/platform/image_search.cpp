// Find First / Find Next on image drives: the directory's own entries, long names
// skipped, read once at Find First.

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/dos_internal.h"
#include "platform/dos_rules.h"
#include "platform/image_drive.h"
#include "platform/image_session.h"

namespace dos::image {

using namespace dos::internal;

namespace {

struct Found {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::int32_t size = 0;
  // Eight characters, a dot, three more and the closing zero.
  char name[13] = {};
};
struct Search {
  bool used = false;
  std::vector<Found> entries;
  std::size_t next = 0;
  // The value of searchClock when the search was last used; the lowest one gives up its slot
  // first.
  unsigned long long age = 0;
};
// Image searches are numbered apart from the host ones.
constexpr int SearchBase = 1000;
constexpr int SearchSlots = 64;
std::array<Search, SearchSlots> searches;
unsigned long long searchClock = 0;

void Fill(SearchRecord& record, const Found& f) {
  record.attribute = f.attribute;
  record.time = f.time;
  record.date = f.date;
  record.size = f.size;
  std::memcpy(record.name, f.name, sizeof record.name);
}

// Takes the first free slot; with all 64 in use, the least recently used search is given up, so a
// search dropped halfway cannot block new ones.
int TakeSlot() {
  int oldest = 0;
  for (int i = 0; i < SearchSlots; ++i) {
    if (!searches[static_cast<std::size_t>(i)].used) return i;
    if (searches[static_cast<std::size_t>(i)].age < searches[static_cast<std::size_t>(oldest)].age) oldest = i;
  }
  return oldest;
}

}  // namespace

bool OwnsSearch(const SearchRecord& record) {
  return record.searchId >= SearchBase && record.searchId < SearchBase + SearchSlots;
}

void ForgetSearches() {
  searches = {};
  searchClock = 0;
}

int FindFirst(std::string_view pattern, std::uint16_t attribute, SearchRecord& record) {
  int index = DriveOfPath(pattern);
  Session session(index, false);
  if (session.code) return session.code;
  Place p;
  if (int code = Resolve(session, index, pattern, true, p)) return code;
  if (!p.hasName) return 3;
  std::uint8_t mask = SearchMask(attribute);
  std::vector<Found> found;
  for (const fat::Entry& e : p.entries) {
    // The end mark closes the directory: what follows it on the disk is not an entry.
    if (e.IsEnd()) break;
    if (!e.InUse() || e.IsLongName()) continue;
    char fcb[11];
    e.Name(fcb);
    Found f;
    f.attribute = e.Attributes();
    if (!SearchFinds(mask, f.attribute) || !MatchPacked(p.fcb, fcb)) continue;
    bool label = f.attribute & VolumeLabel;
    if (label && !p.dirNames.empty()) continue;  // a label counts only in the root
    std::string name = label ? LabelSearchName(std::string_view(fcb, 11)) : UnpackName(fcb);
    // At most 12 bytes are copied into the zeroed array, so the last byte stays zero and ends the
    // name.
    std::memcpy(f.name, name.data(), std::min<std::size_t>(name.size(), 12));
    if (!(f.attribute & (Directory | VolumeLabel))) {
      // The record's size is signed, so a file of 2 GiB or more reports INT32_MAX instead of a
      // negative number. Directories and labels keep size 0.
      f.size = static_cast<std::int32_t>(std::min<std::uint32_t>(e.Size(), INT32_MAX));
    }
    f.time = e.Time();
    f.date = e.Date();
    found.push_back(f);
  }
  // A record that still holds an image search gets its own slot again, so repeating Find First
  // with one record does not use up the table. The error returns above leave that earlier search
  // untouched.
  int slot = OwnsSearch(record) ? record.searchId - SearchBase : TakeSlot();
  Search& s = searches[static_cast<std::size_t>(slot)];
  record.searchId = -1;
  if (found.empty()) {
    s = Search();
    return 18;
  }
  s.used = true;
  s.entries = std::move(found);
  // Entry 0 goes out with this call, so Find Next starts at entry 1.
  s.next = 1;
  s.age = ++searchClock;
  record.searchId = SearchBase + slot;
  Fill(record, s.entries[0]);
  return 0;
}

int FindNext(SearchRecord& record) {
  platform::Busy();
  // The id is used as an index unchecked, so the record must satisfy OwnsSearch before the call.
  Search& s = searches[static_cast<std::size_t>(record.searchId - SearchBase)];
  if (!s.used || s.next >= s.entries.size()) {
    // The end of the list frees the slot and its entries; with id -1 the record no longer owns an
    // image search.
    s = Search();
    record.searchId = -1;
    return 18;
  }
  s.age = ++searchClock;
  Fill(record, s.entries[s.next++]);
  return 0;
}

}  // namespace dos::image
