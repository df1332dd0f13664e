// Searches on image drives: the directory's own entries, long names skipped, read
// once when the search starts.

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/dos/dos_fcb.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/image_session.h"

namespace dos::image {

using namespace dos::internal;

// Lists the entries of one directory that match a DOS pattern and attribute, in directory order. A
// reading session comes first, so the volume is current before BeginAt resolves the pattern.
// Matches are appended to `found`, whose earlier contents stay, and finding none is still Success.
int VolumeDrive::Search(int index, std::string_view pattern, std::uint16_t attribute, std::vector<FoundEntry>& found) {
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, pattern, true, p); code != Success) return code;
  if (!p.hasName) return PathNotFound;
  std::uint8_t mask = SearchMask(attribute);
  for (const fat::Entry& e : p.entries) {
    // Slots past the end mark are no entries, whatever bytes they hold.
    if (e.IsEnd()) break;
    if (!e.InUse() || e.IsLongName()) continue;
    char fcb[11];
    e.Name(fcb);
    FoundEntry f;
    f.attribute = e.Attributes();
    if (!SearchFinds(mask, f.attribute) || !MatchPacked(p.fcb, fcb)) continue;
    bool label = f.attribute & VolumeLabel;
    if (label && !p.dirNames.empty()) continue;  // a label counts only in the root
    std::string name = label ? LabelSearchName(std::string_view(fcb, 11)) : UnpackName(fcb);
    // Twelve bytes fit the longest 8.3 name: eight, the dot and three.
    std::memcpy(f.name, name.data(), std::min<std::size_t>(name.size(), 12));
    if (!(f.attribute & (Directory | VolumeLabel))) {
      // The result is signed, so 3,000,000,000 bytes is reported as 2,147,483,647 rather than a
      // negative size.
      f.size = static_cast<std::int32_t>(std::min<std::uint32_t>(e.Size(), INT32_MAX));
    }
    f.time = e.Time();
    f.date = e.Date();
    found.push_back(f);
  }
  return Success;
}

}  // namespace dos::image
