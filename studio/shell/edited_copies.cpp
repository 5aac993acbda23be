#include "studio/shell/edited_copies.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <string_view>

#include "archive/file_replacement.h"
#include "studio/qt_common/native_path.h"

namespace kestrel::studio {

namespace {

size_t HashOf(const std::vector<uint8_t>& bytes) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

EditedCopies::EditedCopies(QString folder, QObject* parent, int quietMs)
    : QObject(parent), folder_(std::move(folder)), watch_(new FileWatch(this, quietMs)) {
  connect(watch_, &FileWatch::Changed, this, &EditedCopies::Check);
}

EditedCopies::~EditedCopies() { Clear(); }

QString EditedCopies::Place(const std::string& archive, const std::string& entryName, size_t position,
                            const std::string& fileName, const std::vector<uint8_t>& bytes) {
  auto copy = std::find_if(copies_.begin(), copies_.end(), [&](const EditedCopy& c) {
    return c.Archive == archive && c.EntryName == entryName && c.Position == position;
  });
  if (copy == copies_.end()) {
    // A folder for each copy: two entries may share a file name once letter case is folded, and
    // the program editing the file sees the entry's own name.
    const QString slot = QDir(folder_).filePath(QString::number(next_slot_++));
    QDir().mkpath(slot);
    copies_.push_back({archive, entryName, position, QDir(slot).filePath(FromNative(fileName)), 0, {}});
    copy = copies_.end() - 1;
  }
  ReplaceFileContents(NativePath(copy->Path), bytes.data(), bytes.size());
  copy->ContentHash = HashOf(bytes);
  copy->Stamp = StampOf(copy->Path);
  watch_->Add(copy->Path);
  return copy->Path;
}

void EditedCopies::Clear() {
  watch_->Clear();
  copies_.clear();
  if (!folder_.isEmpty() && QDir(folder_).exists()) QDir(folder_).removeRecursively();
}

void EditedCopies::Check(const QString& path) {
  const auto copy = std::find_if(copies_.begin(), copies_.end(), [&](const EditedCopy& c) { return c.Path == path; });
  if (copy == copies_.end()) return;
  const FileStamp stamp = StampOf(path);
  // Gone is a step of a save by rename; the new file comes as a change of its own.
  if (!stamp.Exists || stamp == copy->Stamp) return;
  copy->Stamp = stamp;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray read = file.readAll();
  const std::vector<uint8_t> content(read.begin(), read.end());
  const size_t hash = HashOf(content);
  if (hash == copy->ContentHash) return;  // saved as it was
  copy->ContentHash = hash;
  if (OnSaved) {
    const EditedCopy saved = *copy;  // the receiver may place or clear copies
    OnSaved(saved, content);
  }
}

}  // namespace kestrel::studio
