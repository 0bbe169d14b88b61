/*
 * Holds pending reminders in memory and keeps a JSON file in step with them. The first use reads
 * that file through parseReminders, which accepts the whole array or nothing, and the outcome
 * decides for good whether the store may be written. Later changes touch only the deque and raise
 * one unsaved flag; flush() lowers it and hands a full copy of the list to the file writer.
 * Entries read from the file sit at the front of the deque and new ones join at the back, which is
 * what lets the earlier ones be dropped by count. readReminders and formatReminders work from a
 * directory or a list alone, without a scheduler.
 */
#include "platform/services/notifications.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/system/atomic_file.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Absent and wrongly typed members both give nullptr, so callers word their errors as "missing or
// not ...". The pointer refers into the object and lasts only as long as it does.
const json* member(const json& object, const char* name, json::value_t type) {
  const auto it = object.find(name);
  if (it == object.end()) return nullptr;
  // Integers may arrive as signed or unsigned; both are integers here.
  const bool integer = type == json::value_t::number_integer;
  if (integer ? !it->is_number_integer() : it->type() != type) return nullptr;
  return &*it;
}

// The value must already be known to be an integer. Unsigned values are tested as unsigned first:
// 18446744073709551615 read straight as int64_t would turn into -1 and pass the range check below.
std::optional<int> intValue(const json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(u);
  }
  const auto i = v.get<int64_t>();
  if (i < INT_MIN || i > INT_MAX) return std::nullopt;
  return static_cast<int>(i);
}

// Stops at the first bad member and leaves its reason in why, which is written only on failure.
std::optional<Reminder> parseReminder(const json& j, std::string& why) {
  if (!j.is_object()) {
    why = "an entry is not an object";
    return std::nullopt;
  }
  Reminder r;
  Notification& n = r.notification;
  struct Text {
    const char* name;
    std::string* out;
  };
  for (const Text& t : {Text{"title", &n.title}, Text{"body", &n.body}, Text{"group", &n.group},
                        Text{"smallIcon", &n.smallIcon}, Text{"largeIcon", &n.largeIcon}}) {
    const json* v = member(j, t.name, json::value_t::string);
    if (!v) {
      why = std::string("\"") + t.name + "\" is missing or not a string";
      return std::nullopt;
    }
    *t.out = v->get<std::string>();
  }
  const json* time = member(j, "deliveryTime", json::value_t::string);
  const auto parsed = time ? parseIso(time->get<std::string>()) : std::nullopt;
  if (!parsed) {
    why = "\"deliveryTime\" is missing or not a YYYY-MM-DDTHH:MM:SS time";
    return std::nullopt;
  }
  n.deliveryTime = *parsed;
  // An absent or null badge leaves badgeNumber empty, but a present one must fit an int: 1.5 and
  // 2147483648 both refuse the entry rather than read as no badge.
  if (const auto badge = j.find("badgeNumber"); badge != j.end() && !badge->is_null()) {
    n.badgeNumber = badge->is_number_integer() ? intValue(*badge) : std::nullopt;
    if (!n.badgeNumber) {
      why = "\"badgeNumber\" is not an integer";
      return std::nullopt;
    }
  }
  const json* reschedule = member(j, "reschedule", json::value_t::boolean);
  if (!reschedule) {
    why = "\"reschedule\" is missing or not a bool";
    return std::nullopt;
  }
  r.reschedule = reschedule->get<bool>();
  const json* id = member(j, "id", json::value_t::number_integer);
  const auto idValue = id ? intValue(*id) : std::nullopt;
  if (!idValue || *idValue <= 0) {
    why = "\"id\" is missing or not a positive integer";
    return std::nullopt;
  }
  r.id = *idValue;
  return r;
}

// One bad entry fails the whole list, so a caller never gets part of a file and then writes that
// part back over the rest.
std::optional<std::vector<Reminder>> parseReminders(const std::string& bytes, std::string& why) {
  json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::exception& e) {
    why = std::string("not valid JSON: ") + e.what();
    return std::nullopt;
  }
  if (!doc.is_array()) {
    why = "not a JSON array";
    return std::nullopt;
  }
  std::vector<Reminder> out;
  std::set<int> ids;
  for (const json& entry : doc) {
    auto r = parseReminder(entry, why);
    if (!r) return std::nullopt;
    if (!ids.insert(r->id).second) {
      why = "id " + std::to_string(r->id) + " appears twice";
      return std::nullopt;
    }
    out.push_back(std::move(*r));
  }
  return out;
}

json toJson(const Reminder& r) {
  const Notification& n = r.notification;
  json j = {{"title", n.title},           {"body", n.body},
            {"group", n.group},           {"deliveryTime", formatIso(n.deliveryTime)},
            {"smallIcon", n.smallIcon},   {"largeIcon", n.largeIcon},
            {"reschedule", r.reschedule}, {"id", r.id}};
  if (n.badgeNumber) j["badgeNumber"] = *n.badgeNumber;
  return j;
}

// Dumping as a JSON string escapes quotes and line breaks. The replace handler matters: the
// default one throws on invalid UTF-8.
std::string quoted(const std::string& s) {
  return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

constexpr size_t kKeptDamagedCopies = 5;

}  // namespace

// Setting the value already held costs no write. The owner is const here, yet can be marked as
// changed because its unsaved flag is mutable.
void PendingNotification::setReschedule(bool reschedule) {
  if (reminder_.reschedule == reschedule) return;
  reminder_.reschedule = reschedule;
  owner_->changed();
}

NotificationScheduler::~NotificationScheduler() { flush(); }

void NotificationScheduler::initialize(std::vector<NotificationChannel> channels) {
  channels_ = std::move(channels);
  initialized_ = true;
  if (channels_.empty()) debugLog("Notifications: initialised with no channels");
  for (const NotificationChannel& c : channels_) {
    debugLog("Notifications: channel \"", c.id, "\" (", c.name, "): ", c.description);
  }
  ensureLoaded();
}

// Loading comes first because usable_ is false until the read has succeeded; checked earlier, the
// first call would always yield none.
std::optional<Notification> NotificationScheduler::createNotification() {
  ensureLoaded();
  if (!initialized_ || !usable_) return std::nullopt;
  return Notification{};
}

// The time is checked by formatting and parsing it back, the same path a save and a later read
// take. Loading must come before nextId() so that ids from the file count as taken. An unusable
// store still accepts the entry, in memory only.
PendingNotification* NotificationScheduler::schedule(const Notification& notification) {
  ensureLoaded();
  // The file keeps years 0001-9999 only; a time it cannot hold back would damage the whole file.
  if (!parseIso(formatIso(notification.deliveryTime))) {
    debugLog("Notifications: refused reminder \"", notification.title,
             "\": its delivery time is outside the years 0001-9999");
    return nullptr;
  }
  Reminder r;
  r.id = nextId();
  r.notification = notification;
  PendingNotification& entry = pending_.emplace_back(PendingNotification::Key{}, *this, r);
  changed();
  return &entry;
}

void NotificationScheduler::flush() {
  if (!unsaved_) return;
  // The flag drops whatever the write's outcome, so a failing disk is not tried again on each
  // frame. The next change writes the full list anyway.
  unsaved_ = false;
  save();
}

// Backgrounded, the game may be killed without another frame.
void NotificationScheduler::onAppPause(bool paused) {
  if (paused) flush();
}

const std::deque<PendingNotification>& NotificationScheduler::pending() const {
  ensureLoaded();
  return pending_;
}

void NotificationScheduler::ensureLoaded() const {
  if (loaded_) return;
  // Set before anything can fail, so a failed load is not repeated. Each early return that leaves
  // usable_ false therefore turns saving off for good.
  loaded_ = true;
  dir_ = world().service<DataDirectory>().path();
  if (!ensureDataDir(dir_)) {
    debugLog("Notifications: reminders are off: no data directory at ", dir_.string());
    return;
  }
  const fs::path file = dir_ / kRemindersFileName;
  const FileRead bytes = readFileBounded(file, kMaxRemindersBytes);
  if (bytes.error == FileRead::Error::Missing) {
    usable_ = true;
    return;
  }
  if (bytes.error == FileRead::Error::NotRegular || bytes.error == FileRead::Error::Failed) {
    debugLog("Notifications: reminders are off: cannot read ", file.string(), ": ", bytes.reason);
    return;
  }
  // A read that failed for another reason, such as size, keeps the reader's reason; otherwise
  // parseReminders fills it in.
  std::string why = bytes.reason;
  auto reminders = bytes ? parseReminders(*bytes.bytes, why) : std::nullopt;
  if (!reminders) {
    std::string error;
    const auto aside = setAsideDamaged(dir_, kRemindersFileName, kKeptDamagedCopies, &error);
    if (!aside) {
      debugLog("Notifications: reminders are off: ", file.string(), " is damaged (", why,
               ") and could not be moved aside: ", error);
      return;
    }
    debugLog("Notifications: ", file.string(), " is damaged (", why, "); moved it to ", *aside,
             " and started with no reminders");
    usable_ = true;
    return;
  }
  usable_ = true;
  const DateTime now = world().clock().nowLocal();
  // A reminder due exactly now is dropped, and one exactly seven days ahead is kept.
  for (Reminder& r : *reminders) {
    if (r.notification.deliveryTime > now &&
        r.notification.deliveryTime - now <= kMaxReminderAhead) {
      pending_.emplace_back(PendingNotification::Key{}, *this, std::move(r));
    }
  }
  // The earliest scheduled go first; the file follows on the next write.
  while (pending_.size() > kMaxPendingReminders) pending_.pop_front();
  // Counted after the trimming, so it matches what is really at the front: with 70 still to come,
  // 6 are popped and this becomes 64.
  fromFile_ = pending_.size();
}

void NotificationScheduler::replaceEarlier() {
  ensureLoaded();
  // The count falls to zero below, so later calls do nothing. Pointers to entries that came from
  // the file dangle after this.
  if (fromFile_ == 0) return;
  // They are the first entries: dropping them leaves the pointers to this run's as they were.
  for (; fromFile_ > 0; --fromFile_) pending_.pop_front();
  changed();
}

// Neither function given to the writer captures this, so the result may arrive after the scheduler
// is destroyed.
void NotificationScheduler::save() const {
  // Writing here could overwrite a file that was never read successfully.
  if (!usable_) {
    debugLog("Notifications: the reminder store is unusable; ", pending_.size(),
             " reminders kept in memory only");
    return;
  }
  json doc = json::array();
  for (const PendingNotification& p : pending_) doc.push_back(toJson(p.reminder()));
  std::string bytes = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  // The write gets copies: the entries may change again before the writer takes it up.
  fileWriter().submit(
      [dir = dir_, bytes = std::move(bytes)]() -> FileWriter::Result {
        // Not into a directory another game may have made where ours was.
        if (auto gone = dataDirGone(dir)) return gone;
        return replaceFileAtomically(dir, kRemindersFileName, bytes);
      },
      [file = (dir_ / kRemindersFileName).string(), kept = pending_.size()](const auto& error) {
        if (error)
          debugLog("Notifications: could not write ", file, ": ", *error, "; ", kept,
                   " reminders kept in memory");
      });
}

// Gaps are not refilled: ids 1, 2 and 5 give 6. An empty list starts again at 1. Only when INT_MAX
// is taken does the search go up from 1, so 1, 2 and INT_MAX give 3.
int NotificationScheduler::nextId() const {
  int highest = 0;
  for (const PendingNotification& p : pending_) highest = std::max(highest, p.id());
  if (highest < INT_MAX) return highest + 1;
  // Only a hand-edited file gets here; take the lowest free id rather than overflow.
  std::set<int> used;
  for (const PendingNotification& p : pending_) used.insert(p.id());
  int id = 1;
  while (used.count(id)) ++id;
  return id;
}

// Unlike the scheduler's own load, this leaves a damaged file where it is and applies no time or
// count limits. On success *error is not touched.
std::optional<std::vector<Reminder>> readReminders(const fs::path& dataDir, std::string* error) {
  const fs::path file = dataDir / kRemindersFileName;
  const FileRead bytes = readFileBounded(file, kMaxRemindersBytes);
  std::string why = bytes.reason;
  if (bytes.error == FileRead::Error::Missing) return std::vector<Reminder>{};
  if (bytes.error == FileRead::Error::NotRegular || bytes.error == FileRead::Error::Failed) {
    why = "cannot read " + file.string() + ": " + why;
  } else if (auto reminders = bytes ? parseReminders(*bytes.bytes, why) : std::nullopt) {
    return reminders;
  } else {
    why = file.string() + " is damaged: " + why;
  }
  if (error) *error = why;
  return std::nullopt;
}

std::string formatReminders(const std::vector<Reminder>& reminders) {
  std::vector<const Reminder*> order;
  for (const Reminder& r : reminders) order.push_back(&r);
  // Pointers are sorted, so the caller's list keeps its order and no reminder is copied. Two due
  // at 18:30 with ids 4 and 2 come out as 2, then 4.
  std::stable_sort(order.begin(), order.end(), [](const Reminder* a, const Reminder* b) {
    if (a->notification.deliveryTime != b->notification.deliveryTime) {
      return a->notification.deliveryTime < b->notification.deliveryTime;
    }
    return a->id < b->id;
  });
  std::string out;
  for (const Reminder* r : order) {
    const Notification& n = r->notification;
    // Ids and icon names are left out of the line, so reminders differing only in those print
    // alike.
    out += formatIso(n.deliveryTime) + " " + quoted(n.title) + " " + quoted(n.body) + " group " +
           quoted(n.group) + " badge " +
           (n.badgeNumber ? std::to_string(*n.badgeNumber) : std::string("none")) + " reschedule " +
           (r->reschedule ? "true" : "false") + "\n";
  }
  return out;
}

}  // namespace platform
