#include "archive/edit_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "archive/archive_editing.h"
#include "archive/testing/mas_builder.h"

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

}  // namespace
}  // namespace kestrel
