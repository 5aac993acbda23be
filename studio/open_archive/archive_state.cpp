#include "studio/open_archive/archive_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "archive/file_io.h"
#include "archive/file_replacement.h"

namespace kestrel::studio {

void OpenArchiveState::ClearArchive() {
  ArchivePath.clear();
  Header = TMAS_Header{};
  Table.clear();
  Table.shrink_to_fit();
  FileLength = -1;
  DataStart = 0;
}

ArchiveLoad LoadArchiveTable(const std::string& path) {
  ArchiveLoad load;
  try {
    BinaryFile file = BinaryFile::OpenRead(path);
    uint8_t headerBytes[kMasHeaderSize];
    file.ReadExact(headerBytes, sizeof headerBytes);
    load.FileLength = file.Size();
    load.Header = DecodeHeader(headerBytes);
    if (!load.Header.HasCurrentMagic()) {
      load.Result = ArchiveLoadResult::BadMagic;
      return load;
    }

    load.Result = ArchiveLoadResult::TableUnreadable;
    const uint64_t count = load.Header.FileCount;
    if (static_cast<uint64_t>(load.FileLength) < kMasHeaderSize + count * kMasEntrySize)
      throw EInOutError(FileErrorKind::ReadBeyondEnd, path);
    const std::vector<uint8_t> tableData = file.ReadExact(static_cast<size_t>(count * kMasEntrySize));
    load.Table.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) load.Table.push_back(DecodeEntry(tableData.data() + i * kMasEntrySize));
    load.Result = ArchiveLoadResult::Loaded;
  } catch (const EInOutError& e) {
    load.ErrorCode = e.SystemCode();
  }
  return load;
}

namespace {

// A rewrite puts its new archive beside the old one (beside the file a link points to) and renames
// it into place, so the folder must take a new file as much as the file must open for writing.
bool FolderTakesNewFiles(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  const std::string target = resolved ? std::string(resolved.get()) : path;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

// The same questions the rewrites ask before they write, so that an archive the studio takes for
// writable is one an edit will not refuse. They are asked for the effective user, as a writer
// would be, unlike plain access(), which answers for the real user.
bool CanOpenForWriting(const std::string& path) {
  try {
    CheckWritableIfExists(path);
  } catch (const EInOutError&) {
    return false;
  }
  return FolderTakesNewFiles(path);
}

}  // namespace kestrel::studio
