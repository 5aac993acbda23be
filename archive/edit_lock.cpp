#include "archive/edit_lock.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "archive/file_io.h"
#include "archive/platform.h"

namespace kestrel {
namespace {

// The locks this process holds, by lock file: a second FileEditLock of the holding thread counts
// up instead of asking the system, which would refuse the process its own lock.
struct HeldLock {
  platform::FileHandle Handle = platform::kNoFile;
  std::thread::id Owner;
  int Depth = 0;
};

std::mutex g_mutex;

std::map<std::string, HeldLock>& Held() {
  static std::map<std::string, HeldLock> held;
  return held;
}

}  // namespace

std::string FileEditLock::LockPathFor(const std::string& path) {
  // Every name of the file (a link to it, a relative path) must lead to one lock.
  const std::string absolute = AbsolutePath(path);
  std::string target = platform::ResolvePath(absolute);
  if (target.empty()) target = platform::ResolveDirectoryOf(absolute);
  if (target.empty()) target = absolute;
  return JoinPath(DirectoryOf(target), "." + FileNameOf(target).substr(0, 200) + ".lock");
}

FileEditLock::FileEditLock(const std::string& path) {
  if (platform::IsStream(path)) return;  // a pipe or device is written straight into, never replaced
  const std::string lockPath = LockPathFor(path);
  const std::lock_guard<std::mutex> guard(g_mutex);
  std::map<std::string, HeldLock>& held = Held();
  if (const auto found = held.find(lockPath); found != held.end()) {
    if (found->second.Owner != std::this_thread::get_id()) throw EFileBusy(path);
    ++found->second.Depth;
    held_ = lockPath;
    return;
  }
  int error = 0;
  platform::LockRefusal refusal = platform::LockRefusal::Held;
  const platform::FileHandle handle = platform::LockFile(lockPath, refusal, error);
  if (handle == platform::kNoFile) {
    switch (refusal) {
      case platform::LockRefusal::Held: throw EFileBusy(path);
      case platform::LockRefusal::NoLockHere: return;
      case platform::LockRefusal::Unusable:
        // Going on without the lock would let this edit and another's both run unnoticed.
        throw EArchiveEditError(path + " cannot be locked for editing: " + lockPath + " is not a usable lock file (" +
                                std::strerror(error) + "); remove it if no other program is changing " +
                                FileNameOf(path));
    }
  }
  held.emplace(lockPath, HeldLock{handle, std::this_thread::get_id(), 1});
  held_ = lockPath;
}

FileEditLock::~FileEditLock() {
  if (held_.empty()) return;
  const std::lock_guard<std::mutex> guard(g_mutex);
  const auto found = Held().find(held_);
  if (found == Held().end() || --found->second.Depth > 0) return;
  platform::UnlockFile(found->second.Handle, held_);
  Held().erase(found);
}

}  // namespace kestrel
