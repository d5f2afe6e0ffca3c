// The days TALVEKYS.DAT keeps for the log, decoded from arbitrary bytes after
// its first 20: never more than the bound, and a day added to what was
// decoded is decoded back after the others, its index and bytes as given.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "generator/run_plan.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const talvek::PendingArea area = talvek::decode_pending_area(bytes);
  require(area.items <= talvek::kMaxPendingItems);
  require(area.days.size() <= area.items);
  require(area.items == 0 || static_cast<std::size_t>(area.end()) - talvek::kDayRecordSize <= size);

  talvek::PendingDay added{static_cast<std::uint32_t>(size),
                           talvek::decode_day_record(bytes.first(std::min<std::size_t>(size, 20)))};
  added.day.set_date(added.day.date_text());
  std::vector<std::uint8_t> grown;
  if (area.items > 0) grown.assign(bytes.begin(), bytes.begin() + (area.end() - talvek::kDayRecordSize));
  const std::vector<std::uint8_t> item = talvek::encode_pending_day(area, added);
  grown.insert(grown.end(), item.begin(), item.end());
  const talvek::PendingArea after = talvek::decode_pending_area(grown);
  if (area.items == talvek::kMaxPendingItems) return 0;
  require(after.items == area.items + 1);
  require(after.unconfirmed);
  require(after.days.size() == area.days.size() + 1);
  require(after.days.back().log_index == added.log_index);
  require(talvek::encode_day_record(after.days.back().day) == talvek::encode_day_record(added.day));
  return 0;
}
