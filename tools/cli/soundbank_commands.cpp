// kestrel-cli's sound bank commands that move samples as they are: list a bank, copy one sample's
// data out, put a file's bytes in. They need no codec, so every build has them.

#include <iostream>

#include "archive/file_io.h"
#include "sample_commands.h"

namespace kestrel::cli {

int RunSdtList(const Args& args) {
  return Guarded<SoundBankError>([&] {
    SoundBank bank;
    LoadSoundBank(bank, args[0]);
    for (size_t i = 0; i < bank.Count(); ++i)
      std::cout << i << '\t' << PrintableName(bank.Entries[i].DisplayName()) << '\t' << bank.Entries[i].DataSize
                << '\n';
    return 0;
  });
}

int RunSdtExport(const Args& args) {
  return OnSample(args, SampleFile::Written, [&](SoundBank& bank, size_t index) {
    WriteOutput(args[2], ReadSampleData(bank, index));
    return 0;
  });
}

int RunSdtImport(const Args& args) {
  return OnSample(args, SampleFile::Read, [&](SoundBank& bank, size_t index) {
    ReplaceSampleData(bank, index, ReadWholeFile(args[2]));
    return 0;
  });
}

}  // namespace kestrel::cli
