// Entries handed to other programs for editing: each written as a file of its own, under the name
// the console unpacker gives it, in a folder of its own beneath the studio's scratch folder, and
// watched until the archive it came from closes.
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "studio/shell/file_watch.h"

namespace kestrel::studio {

struct EditedCopy {
  std::string Archive;    // the archive's path, as the studio holds it
  std::string EntryName;  // the stored name
  size_t Position = 0;    // in the table the copy was made from; names need not be unique
  QString Path;
  size_t ContentHash = 0;  // of the content last handed out or already answered for
  FileStamp Stamp;
};

class EditedCopies : public QObject {
 public:
  // `folder` is made when the first copy is placed; Clear removes it again.
  explicit EditedCopies(QString folder, QObject* parent = nullptr, int quietMs = 250);
  ~EditedCopies() override;

  // Writes `bytes` to the copy of entry `entryName` at table position `position` of `archive` as
  // file `fileName` (a safe file name) and watches it; a copy of the same entry is written over. A
  // failed write throws EInOutError.
  QString Place(const std::string& archive, const std::string& entryName, size_t position,
                const std::string& fileName, const std::vector<uint8_t>& bytes);
  // Called once for each save with content other than the one last handed out or answered for;
  // the content counts as answered for from then on, whatever the receiver does with it.
  std::function<void(const EditedCopy& copy, const std::vector<uint8_t>& content)> OnSaved;

  // Stops watching and deletes every copy and the folder.
  void Clear();
  bool IsEmpty() const { return copies_.empty(); }
  const QString& Folder() const { return folder_; }

 private:
  void Check(const QString& path);

  QString folder_;
  FileWatch* watch_;
  std::vector<EditedCopy> copies_;
  int next_slot_ = 1;
};

}  // namespace kestrel::studio
