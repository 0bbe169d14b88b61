// Notifications: the local reminder scheduler and its store of pending reminders.
//
// Contract
// - NotificationScheduler is a component authored on a scene node. initialize(channels) records
//   the channels and writes one debug-log line per channel; createNotification yields none until
//   then, and none while the store is unusable (see below).
// - The pending reminders live in kRemindersFileName in the world's data directory (DataDirectory),
//   a JSON array of objects with the members title, body, group, deliveryTime (local time,
//   "YYYY-MM-DDTHH:MM:SS"), smallIcon, largeIcon, badgeNumber (an integer, absent when none),
//   reschedule (bool) and id (a positive integer, unique in the file). A null badgeNumber reads
//   as none; members the scheduler does not know are ignored (and not written back).
// - The store is read once, on first use (initialize, createNotification, schedule or pending),
//   from the data directory as it is then. Reminders whose delivery time is not after the world's
//   local now are dropped on that read: the device has delivered them.
// - Reminders more than kMaxReminderAhead after the world's local now are dropped on that read
//   too: the game sets none further ahead, so such a one was set by a clock that has since been
//   put back, and would come far too late.
// - Of the reminders that read finds still to come, at most kMaxPendingReminders are kept (a
//   phone keeps only so many pending local notifications): past that, the first in the file
//   (the earliest scheduled) are dropped. replaceEarlier() drops those the read found (earlier
//   starts' reminders), once: the game calls it as a start schedules its own, so the file holds
//   one start's reminders, not a pile of every start's. Those this scheduler scheduled stay
//   (their pointers with them). Nothing else removes a reminder.
// - A file that is not such an array (any member missing or of the wrong type, a bad time, a
//   repeated id), or is larger than kMaxRemindersBytes (then never read whole), is damaged: it is
//   renamed to kDamagedFileName (or that name plus ".1", ".2", ... past the highest kept; the
//   newest five are kept), one debug-log line says so, and the store starts empty. A file that
//   cannot be read or is not a regular file (it is read without blocking: a pipe in its place is
//   not waited on), or a damaged one that cannot be moved aside, or a data directory that cannot
//   be made, leaves the store unusable for this scheduler's life (logged), so that nothing
//   overwrites what is there.
// - schedule(n) does not check initialize (the game schedules only what createNotification gave
//   it). It appends an entry with the next free id and returns it. Delivery times keep whole
//   seconds; one outside the years 0001-9999 is refused with a log line and nullptr. Entries live
//   in a deque, so returned pointers stay valid for the scheduler's life.
//   PendingNotification::setReschedule changes the entry when the flag changes.
// - Changes (schedule, setReschedule) are written together rather than one write each: at
//   onLateFrame of the frame that made them, or of the next one for changes made between frames
//   (the game schedules its three reminders in one frame, and every write costs two syncs), and
//   at once on flush(), onAppPause(true), onAppQuit and the scheduler's destruction. A write
//   goes through the file writer (file_writer.h: at once headless, on its thread in the window)
//   and replaces the file atomically (temporary file, fsync, rename, directory fsync), so the file
//   always holds the whole list before a write or after it. When the file cannot be written, one
//   log line says so (when the writer delivers the result) and the entries are kept in memory and
//   written with the next write, which the next change brings.
// - Strings that are not valid UTF-8 are stored with U+FFFD in place of the bad bytes.
// - One scheduler per data directory at a time: two would overwrite each other's additions.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/component.h"

namespace platform {

inline constexpr std::string_view kRemindersFileName = "reminders.json";
inline constexpr std::string_view kDamagedFileName = "reminders.json.damaged";
/// The most reminders the store keeps; iOS keeps 64 pending local notifications.
inline constexpr size_t kMaxPendingReminders = 64;
/// Some 70 reminders take 20 KiB; a file far larger was not written by the game.
inline constexpr size_t kMaxRemindersBytes = 256 * 1024;
/// The game's longest reminder is a week away.
inline constexpr TimeSpan kMaxReminderAhead{int64_t{7} * 24 * 3600 * 1000000};

struct NotificationChannel {
  std::string id, name, description;
};

struct Notification {
  std::string title, body, group, smallIcon, largeIcon;
  DateTime deliveryTime;
  std::optional<int> badgeNumber;
};

/// One stored reminder, as the file holds it.
struct Reminder {
  int id = 0;
  Notification notification;
  bool reschedule = false;
};

class NotificationScheduler;

class PendingNotification {
 public:
  /// Only the scheduler makes entries.
  class Key {
    friend class NotificationScheduler;
    Key() = default;
  };
  PendingNotification(Key, const NotificationScheduler& owner, Reminder reminder)
      : owner_(&owner), reminder_(std::move(reminder)) {}

  const Notification& notification() const { return reminder_.notification; }
  bool reschedule() const { return reminder_.reschedule; }
  /// Changes the stored entry (written at the end of the frame) when the flag changes.
  void setReschedule(bool reschedule);
  int id() const { return reminder_.id; }
  const Reminder& reminder() const { return reminder_; }

 private:
  const NotificationScheduler* owner_;
  Reminder reminder_;
};

class NotificationScheduler : public Component {
 public:
  NotificationScheduler() = default;
  ~NotificationScheduler() override;

  void initialize(std::vector<NotificationChannel> channels);
  bool initialized() const { return initialized_; }
  const std::vector<NotificationChannel>& channels() const { return channels_; }

  /// A blank notification to fill in; none before initialize or while the store is unusable.
  std::optional<Notification> createNotification();
  PendingNotification* schedule(const Notification& notification);
  /// Drops the reminders read from the file, still to come (earlier starts'); see above.
  void replaceEarlier();
  const std::deque<PendingNotification>& pending() const;
  /// Writes the changes not yet written, now; nothing when there are none.
  void flush();

  void onLateFrame() override { flush(); }
  void onAppPause(bool paused) override;
  void onAppQuit() override { flush(); }

 private:
  friend class PendingNotification;

  // The store is read on first use, and pending() is a use: hence const and mutable state.
  void ensureLoaded() const;
  void save() const;
  int nextId() const;
  void changed() const { unsaved_ = true; }

  std::vector<NotificationChannel> channels_;
  bool initialized_ = false;
  mutable bool loaded_ = false;
  mutable bool usable_ = false;
  mutable bool unsaved_ = false;
  mutable std::filesystem::path dir_;
  mutable std::deque<PendingNotification> pending_;
  mutable size_t fromFile_ = 0;  // the first entries of pending_, as the read found them
};

/// The reminders stored in dataDir, all of them (none dropped); an empty list when there is no
/// file. On a file that cannot be read or is damaged: nullopt, and the reason in *error.
std::optional<std::vector<Reminder>> readReminders(const std::filesystem::path& dataDir,
                                                   std::string* error);

/// One line per reminder, by delivery time (then id):
///   2024-05-03T18:30:00 "..." "Crew waiting!" group "game_channel0" badge 1 reschedule false
/// Strings are JSON-quoted, so no text can break a line; "badge none" when there is none.
/// An empty list gives an empty string.
std::string formatReminders(const std::vector<Reminder>& reminders);

}  // namespace platform
