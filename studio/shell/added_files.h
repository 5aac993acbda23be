// Adding files to an archive as a file manager adds them: a file whose name is already an entry
// replaces that entry where it stands, or is skipped, as the user answers; the rest become new
// entries at the end. The questions come first (PlanAddedFiles), the reading and compression can
// then run on a worker with nothing left to ask (EncodeAddedFiles).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_editing.h"

namespace kestrel::studio {

// The user's answer when a file's entry name is already taken.
enum class NameTakenAnswer { Replace, Skip, ReplaceAll, Cancel };

struct AddedFile {
  std::string Path;        // as the file system names it
  std::string EntryName;   // stored bytes (Windows-1252), a to z upper-cased
  int32_t FileType = 0;
  int ReplacedEntry = -1;  // the table position it replaces; -1 for a new entry
};

struct AddedFilesPlan {
  std::vector<AddedFile> Files;      // in the order given; a later file of one name takes the earlier's place
  std::vector<std::string> Refused;  // one sentence per file whose name an entry cannot hold
  int Skipped = 0;
  bool Cancelled = false;  // nothing is to be written at all
};

// Decides what is written. A name is taken when an entry of the table has it (letters a to z in
// either case; the first such entry is the one replaced) or an earlier file of the list would
// get it; `askTaken` is asked with the entry's name as text and the file's path, and Replace All
// answers the rest.
AddedFilesPlan PlanAddedFiles(const std::vector<TMAS_FileEntry>& table, const std::vector<std::string>& paths,
                              const std::function<NameTakenAnswer(const std::string& entryName,
                                                                  const std::string& path)>& askTaken);

struct EncodedFiles {
  std::vector<EntryReplacement> Replacements;
  std::vector<EntryAppend> Appends;
  bool Cancelled = false;
};

// Reads and compresses the planned files, `bytesOf` giving a file's content where it is not the
// file as it is on disk (a picture converted for the entry it replaces; empty: read the file).
// `stepDone` after each file, `cancelRequested` looked at between files. A file that cannot be
// read throws EInOutError, a failed compression EZLibError.
EncodedFiles EncodeAddedFiles(const std::vector<AddedFile>& files,
                              const std::function<const std::vector<uint8_t>*(size_t)>& bytesOf,
                              const std::function<bool()>& cancelRequested, const std::function<void()>& stepDone);

}  // namespace kestrel::studio
