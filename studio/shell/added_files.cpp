#include "studio/shell/added_files.h"

#include <map>

#include "archive/entry_name_encoding.h"
#include "archive/file_io.h"
#include "archive/mas_format.h"

namespace kestrel::studio {

AddedFilesPlan PlanAddedFiles(const std::vector<TMAS_FileEntry>& table, const std::vector<std::string>& paths,
                              const std::function<NameTakenAnswer(const std::string& entryName,
                                                                  const std::string& path)>& askTaken) {
  AddedFilesPlan plan;
  // Names compare as the archive's readers compare them: letters a to z in either case.
  std::map<std::string, int> entryOfName;
  for (size_t i = table.size(); i-- > 0;) entryOfName[UpperCaseAscii(table[i].Name())] = static_cast<int>(i);
  std::map<std::string, size_t> planned;  // name -> position in plan.Files
  bool replaceAll = false;
  for (const std::string& path : paths) {
    const StoredName stored = StoredNameForFile(FileNameOf(path));
    if (!stored.Refusal.empty()) {
      plan.Refused.push_back(stored.Refusal);
      continue;
    }
    const std::string key = UpperCaseAscii(stored.Name);
    const auto earlier = planned.find(key);
    const auto entry = entryOfName.find(key);
    if ((earlier != planned.end() || entry != entryOfName.end()) && !replaceAll) {
      switch (askTaken(EntryNameToUtf8(stored.Name), path)) {
        case NameTakenAnswer::Replace: break;
        case NameTakenAnswer::ReplaceAll: replaceAll = true; break;
        case NameTakenAnswer::Skip: ++plan.Skipped; continue;
        case NameTakenAnswer::Cancel: return AddedFilesPlan{{}, {}, 0, true};
      }
    }
    AddedFile file{path, stored.Name, AddedEntryType(path), entry != entryOfName.end() ? entry->second : -1};
    if (earlier != planned.end()) {
      // Two files of one name: the later is what the user last agreed to, in the earlier's place.
      ++plan.Skipped;
      plan.Files[earlier->second] = file;
    } else {
      planned[key] = plan.Files.size();
      plan.Files.push_back(file);
    }
  }
  return plan;
}

EncodedFiles EncodeAddedFiles(const std::vector<AddedFile>& files,
                              const std::function<const std::vector<uint8_t>*(size_t)>& bytesOf,
                              const std::function<bool()>& cancelRequested, const std::function<void()>& stepDone) {
  EncodedFiles encoded;
  for (size_t i = 0; i < files.size(); ++i) {
    if (cancelRequested()) {
      encoded.Cancelled = true;
      return encoded;
    }
    const AddedFile& file = files[i];
    const std::vector<uint8_t>* given = bytesOf(i);
    EncodedEntry content = EncodeEntryContent(given ? *given : ReadWholeFile(file.Path));
    if (file.ReplacedEntry >= 0)
      encoded.Replacements.push_back({static_cast<size_t>(file.ReplacedEntry), std::move(content)});
    else
      encoded.Appends.push_back({file.EntryName, file.FileType, std::move(content)});
    stepDone();
  }
  return encoded;
}

}  // namespace kestrel::studio
