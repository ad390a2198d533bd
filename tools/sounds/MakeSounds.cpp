// Writes Lumvio's three notification sounds: short tones, 16-bit mono PCM wave files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int SampleRate = 22050;
constexpr double Pi = 3.14159265358979323846;
// The peak is about 11468, well inside the range of int16_t.
constexpr double Volume = 0.35 * 32767;

struct Note {
    double hertz;
    double seconds;
};

// Each note fades in and out over a few milliseconds so it does not click.
std::vector<int16_t> Render(const std::vector<Note>& notes)
{
    std::vector<int16_t> samples;
    for (const Note& note : notes) {
        const int count = int(note.seconds * SampleRate);
        // 110 samples, about 5 ms, for the fade in; the fade out takes four times that, 440
        // samples or about 20 ms. The fade in is tested first, so it wins where a very short note
        // would have both.
        const int fade = SampleRate / 200;
        for (int i = 0; i < count; ++i) {
            double envelope = 1.0;
            if (i < fade)
                envelope = double(i) / fade;
            else if (count - i < fade * 4)
                envelope = double(count - i) / (fade * 4);
            // A frequency of 0 is a rest: its zero samples are still added, so the pause keeps its
            // length.
            const double value = note.hertz > 0
                ? std::sin(2 * Pi * note.hertz * i / SampleRate) * envelope * Volume
                : 0.0;
            samples.push_back(int16_t(std::lround(value)));
        }
    }
    return samples;
}

// Shifting puts the low byte first on every machine, as a wave file requires.
void Put32(std::FILE* file, uint32_t value)
{
    const unsigned char bytes[4]
        = { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) };
    std::fwrite(bytes, 1, 4, file);
}

void Put16(std::FILE* file, uint16_t value)
{
    const unsigned char bytes[2] = { uint8_t(value), uint8_t(value >> 8) };
    std::fwrite(bytes, 1, 2, file);
}

bool Write(const std::string& path, const std::vector<int16_t>& samples)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const uint32_t data = uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    Put32(file, 36 + data);
    std::fwrite("WAVEfmt ", 1, 8, file);
    // The format chunk is 16 bytes long: PCM, one channel, the sample rate, 44100 bytes per
    // second, 2 bytes per sample frame and 16 bits per sample.
    Put32(file, 16);
    Put16(file, 1);
    Put16(file, 1);
    Put32(file, SampleRate);
    Put32(file, SampleRate * 2);
    Put16(file, 2);
    Put16(file, 16);
    std::fwrite("data", 1, 4, file);
    Put32(file, data);
    for (int16_t sample : samples)
        Put16(file, uint16_t(sample));
    // Closing writes out what is still buffered, so a failure there also gives false.
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The folder must already exist, as fopen does not create it. The first sound that fails stops
    // the rest.
    const bool written
        = Write(folder + "/PopupNotifier.wav", Render({ { 880, 0.12 }, { 1320, 0.18 } }))
        && Write(folder + "/DownloadFinishes.wav",
            Render({ { 660, 0.1 }, { 880, 0.1 }, { 1100, 0.22 } }))
        && Write(
            folder + "/NewEpisode.wav", Render({ { 1000, 0.1 }, { 0, 0.06 }, { 1000, 0.14 } }));
    return written ? 0 : 1;
}
