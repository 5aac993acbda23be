// kestrel-cli's sound bank commands over WAV files: a sample decoded into one, or one encoded in
// the sample's own format and put in its place. They need the MPEG audio codecs.

#include <string>
#include <vector>

#include "archive/file_io.h"
#include "sample_commands.h"
#include "studio/audio/mpeg_audio.h"
#include "studio/audio/wav_file.h"

namespace kestrel::cli {
namespace {

// The sample's sound and what its first frame says, or a message naming the sample.
audio::PcmAudio DecodeSample(const SoundBank& bank, size_t index, audio::MpegStreamInfo& info) {
  const std::vector<uint8_t> data = ReadSampleData(bank, index);
  try {
    return audio::DecodeMpegAudio(data.data(), data.size(), &info);
  } catch (const audio::AudioFormatError& e) {
    throw audio::AudioFormatError(SampleName(bank, index) + " cannot be decoded: " + e.what());
  }
}

}  // namespace

int RunSdtWav(const Args& args) {
  return OnSample<audio::AudioFormatError>(args, SampleFile::Written, [&](SoundBank& bank, size_t index) {
    audio::MpegStreamInfo info;
    const std::vector<uint8_t> wav = audio::EncodeWav(DecodeSample(bank, index, info));
    WriteOutput(args[2], wav);
    return 0;
  });
}

int RunSdtImportWav(const Args& args) {
  return OnSample<audio::AudioFormatError>(args, SampleFile::Read, [&](SoundBank& bank, size_t index) {
    audio::PcmAudio sound;
    try {
      sound = audio::ReadWav(ReadWholeFile(args[2]));
    } catch (const audio::AudioFormatError& e) {
      return Fail(args[2] + ": " + e.what());
    }
    if (sound.Frames() == 0) return Fail(args[2] + " holds no sound.");

    // The game plays the bank's samples in the bank's own format, so the new one takes the old one's.
    audio::MpegStreamInfo info;
    DecodeSample(bank, index, info);
    if (sound.SampleRate != info.SampleRate || sound.Channels != info.Channels())
      return Fail(args[2] + " is " + audio::DescribeFormat(sound.SampleRate, sound.Channels) + ", but " +
                  SampleName(bank, index) + " is " + audio::DescribeFormat(info.SampleRate, info.Channels()) +
                  "; convert the WAV file to the sample's format first.");
    if (info.BitRate == 0)
      return Fail(SampleName(bank, index) + " uses a free-format bit rate, which the encoder cannot match.");
    std::vector<uint8_t> mp2;
    try {
      mp2 = audio::EncodeMp2(sound, {info.Mode, info.BitRate});
    } catch (const audio::AudioFormatError& e) {
      return Fail(std::string("The format of ") + SampleName(bank, index) + " cannot be kept: " + e.what());
    }
    ReplaceSampleData(bank, index, mp2);
    return 0;
  });
}

}  // namespace kestrel::cli
