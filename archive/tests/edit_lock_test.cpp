#include "archive/edit_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "archive/archive_editing.h"
#include "archive/testing/mas_builder.h"
#include "archive/testing/unprivileged.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestrel {
namespace {

using testing::BytesOf;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestArchive;

// The studio edits on a worker thread: a rewrite on another thread (or under another name of the
// same file) is refused while one holds the lock, and the holder itself goes on rewriting.
TEST(FileEditLock, OneHolderAtATimeWhateverTheFileIsCalled) {
  TempDir dir;
  TestArchive track;
  track.Entries = {{"A.BMP", BytesOf("a")}, {"B.TGA", BytesOf("b"), 20}};
  track.WriteTo(dir / "TRACK.MAS");
  std::string other = dir / "TRACK.MAS";
#ifndef _WIN32
  std::filesystem::create_symlink("TRACK.MAS", dir / "LINK.MAS");
  other = dir / "LINK.MAS";
#endif
  std::promise<void> taken, finish;
  std::thread holder([&] {
    const FileEditLock lock(other);
    ReplaceEntry(ReadArchiveTable(other), 0, EncodeEntryContent(BytesOf("holder")));
    taken.set_value();
    finish.get_future().wait();
  });
  taken.get_future().wait();
  const std::vector<uint8_t> held = ReadFileBytes(dir / "TRACK.MAS");
  try {
    RemoveEntry(ReadArchiveTable(dir / "TRACK.MAS"), 1);
    ADD_FAILURE() << "rewritten under another holder's lock";
  } catch (const EFileBusy& e) {
    EXPECT_EQ(std::string(e.what()),
              dir / "TRACK.MAS is being changed by another program; try again when it has finished");
  }
  EXPECT_EQ(ReadFileBytes(dir / "TRACK.MAS"), held);
  finish.set_value();
  holder.join();
  RemoveEntry(ReadArchiveTable(dir / "TRACK.MAS"), 1);
  EXPECT_EQ(ReadArchiveTable(dir / "TRACK.MAS").Table.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / ".TRACK.MAS.lock"));
}

#ifndef _WIN32
// What a child edit as another user makes of the lock: 0 refused as busy, 1 refused as unusable,
// 2 edited, 3 anything else.
int EditAsAnotherUser(const std::string& archive) {
  return testing::RunUnprivileged([&] {
    try {
      RemoveEntry(ReadArchiveTable(archive), 1);
      return 2;
    } catch (const EFileBusy&) {
      return 0;
    } catch (const EArchiveEditError& e) {
      return std::string(e.what()).find("is not a usable lock file") != std::string::npos ? 1 : 3;
    } catch (...) {
      return 3;
    }
  });
}

// Whatever the umask of the user who holds the lock, another user's edit meets it, and something
// in the lock file's place that cannot be locked refuses the edit rather than letting it go on
// unguarded (or wait forever, as opening a FIFO would).
TEST(FileEditLock, OtherUsersMeetTheLockAndABadLockFileRefusesTheEdit) {
  TempDir dir;
  testing::OpenToEveryone(dir.Path());
  TestArchive track;
  track.Entries = {{"A.BMP", BytesOf("a")}, {"B.TGA", BytesOf("b"), 20}};
  const std::string archive = dir / "TRACK.MAS";
  const std::string lockFile = dir / ".TRACK.MAS.lock";
  const auto fresh = [&] {
    std::filesystem::remove_all(lockFile);
    track.WriteTo(archive);
    ::chmod(archive.c_str(), 0666);
    return ReadFileBytes(archive);
  };

  std::vector<uint8_t> before = fresh();
  {
    // The holder is a process of its own: a child forked from a holding thread would count as
    // that thread.
    int ready[2], finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      ::umask(077);
      const FileEditLock held(archive);
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1 || ::read(finish[0], &byte, 1) < 0) ::_exit(1);
      ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    struct stat info {};
    EXPECT_EQ(::stat(lockFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    EXPECT_EQ(EditAsAnotherUser(archive), 0);
    EXPECT_EQ(ReadFileBytes(archive), before);
    ASSERT_EQ(::write(finish[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    for (const int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
  }

  const std::vector<std::pair<const char*, std::function<void()>>> blockers = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(lockFile); }},
      {"a file the user cannot read", [&] {
         testing::WriteFileBytes(lockFile, {});
         ::chmod(lockFile.c_str(), 0600);
       }},
  };
  for (const auto& [what, block] : blockers) {
    SCOPED_TRACE(what);
    before = fresh();
    block();
    EXPECT_EQ(EditAsAnotherUser(archive), 1);
    EXPECT_EQ(ReadFileBytes(archive), before);
  }
}
#endif

}  // namespace
}  // namespace kestrel
