// One program at a time changes a file that is rewritten whole: an archive with its mod revert
// data, a sound bank.
//
// Such a file is replaced by renaming a new one over it, so two programs that each read it and
// write their own new one would both succeed, and the later rename would silently drop the earlier
// program's change. An edit therefore holds this lock from before it reads the file until the
// file is in its place. The lock is not taken on the file itself, which each rewrite replaces by
// another, but on a hidden companion beside it (".TRACK.MAS.lock") that is never replaced: the
// system lets go of it when its holder ends, however it ends, and the holder removes it when done,
// so it stays behind only after a kill on a POSIX system, empty, until the next edit takes it
// over and removes it.
#pragma once

#include <string>

#include "archive/archive_editing.h"

namespace kestrel {

// Another program (or another thread of this one) is changing the file; nothing was written.
class EFileBusy : public EArchiveEditError {
 public:
  explicit EFileBusy(const std::string& path)
      : EArchiveEditError(path + " is being changed by another program; try again when it has finished") {}
};

class FileEditLock {
 public:
  // Takes the lock of the file `path` names (links followed), or throws EFileBusy at once: nothing
  // waits. The thread that holds it may take it again (the console commands hold it around the
  // engine's rewrites, which take it too). Where no file can be made beside `path` (a read-only
  // folder, a folder that is not there) or the file system keeps no locks, the edit goes on
  // without one: its own writing beside the file then fails or stands alone as before. Something
  // in the lock file's place that cannot serve as one (unreadable, not a file) refuses the edit
  // with an EArchiveEditError naming it: going on would leave other editors unguarded.
  explicit FileEditLock(const std::string& path);
  ~FileEditLock();
  FileEditLock(const FileEditLock&) = delete;
  FileEditLock& operator=(const FileEditLock&) = delete;

  // The companion file the lock of `path` is held through.
  static std::string LockPathFor(const std::string& path);

 private:
  std::string held_;  // the lock file's path, "" when going on without one
};

}  // namespace kestrel
