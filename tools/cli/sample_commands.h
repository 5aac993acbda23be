// What kestrel-cli's sound bank commands share: the INDEX argument, the output file and the steps
// of a command on one sample. The commands that move samples as they are (soundbank_commands.cpp)
// need no codec; those that decode and encode (soundbank_wav_commands.cpp) are built with the codecs.
#pragma once

#include <charconv>
#include <string>
#include <vector>

#include "archive/file_replacement.h"
#include "archive/mas_format.h"
#include "cli_command.h"
#include "studio/soundbank/sound_bank.h"

namespace kestrel::cli {

// Reads the INDEX argument; false after saying that the text is not one.
inline bool SampleIndexArgument(const std::string& text, size_t& index) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return true;
  Fail("\"" + text + "\" is not a sample index (0, 1, 2, ...)");
  return false;
}

// A file is replaced whole or not at all; a pipe or /dev/stdout is written straight into.
inline void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
  ReplaceFileContents(path, bytes.data(), bytes.size());
}

inline std::string SampleName(const SoundBank& bank, size_t index) {
  return "sample " + std::to_string(index) + " (\"" + PrintableName(bank.Entries[index].DisplayName()) + "\")";
}

// The shared part of the commands on one sample, BANK.SDT INDEX FILE: the index checked, an output
// that is the bank refused, the bank loaded and the sample found; then `work(bank, index)`. A
// sound bank error and the listed `Errors` become the command's message.
enum class SampleFile { Read, Written };
template <typename... Errors, typename Work>
int OnSample(const Args& args, SampleFile file, Work work) {
  size_t index = 0;
  if (!SampleIndexArgument(args[1], index)) return 2;
  if (file == SampleFile::Written && OutputIsInput(args[2], args[0])) return 1;
  return Guarded<SoundBankError, Errors...>([&] {
    SoundBank bank;
    LoadSoundBank(bank, args[0]);
    CheckSampleIndex(bank, index);
    return work(bank, index);
  });
}

}  // namespace kestrel::cli
