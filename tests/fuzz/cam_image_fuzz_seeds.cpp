// Writes the fuzzer's starting corpus into the folder given: small GIFs from giflib's encoder
// and from our own code streams. Each file starts with the steering byte the target reads.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/gif_fixtures.h"

using namespace gif_fixtures;

// Builds every seed in memory before opening any file. The folder must already exist, since fopen
// creates none; the first file that cannot be opened ends the run with 1, leaving those written
// before it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<Bytes> seeds;

    for (int colors : {2, 4, 16, 256}) {
        Picture picture;
        picture.width = 24;
        picture.height = 16;
        picture.global = MakePalette(colors, 1);
        picture.frames = {MakeFrame(0, 0, 24, 16, colors, 2)};
        seeds.push_back(EncodeWithGiflib(picture));
    }

    Picture animation;
    animation.width = 40;
    animation.height = 30;
    animation.global = MakePalette(16, 3);
    Frame first = MakeFrame(0, 0, 40, 30, 16, 4);
    first.control = true;
    first.delay = 10;
    first.disposal = 1;
    Frame second = MakeFrame(5, 3, 20, 17, 8, 5);
    second.local = MakePalette(8, 6);
    // 17 rows is no multiple of 8, so the four interlace passes are uneven: 3, 2, 4 and 8 rows.
    second.interlaced = true;
    second.control = true;
    second.transparent = 2;
    second.disposal = 2;
    second.commentAfterControl = true;
    animation.frames = {first, second};
    const Bytes animated = EncodeWithGiflib(animation);
    seeds.push_back(animated);
    // The same animation cut off after three quarters of its bytes, 750 of 1000 for instance, so
    // the data ends early.
    seeds.push_back(Bytes(animated.begin(), animated.begin() + static_cast<std::ptrdiff_t>(animated.size() * 3 / 4)));

    const Bytes pixels = MakePixels(64, 48, 4, 7);
    seeds.push_back(Builder()
                        .Header(64, 48, MakePalette(4, 8))
                        .Image(0, 0, 64, 48, LzwEncode(pixels, 2, {.initialClear = false, .clearWhenFull = false}))
                        .Trailer()
                        .bytes());
    // The codes are made for 2-bit pixels, but the size byte ahead of them says 0.
    seeds.push_back(Builder()
                        .Header(64, 48, MakePalette(4, 8))
                        .Image(0, 0, 64, 48, LzwEncode(pixels, 2, {.sizeByte = 0}))
                        .Trailer()
                        .bytes());
    // With a code size of 11 the clear code is 2048 and codes start at 12 bits, already the widest
    // GIF allows.
    seeds.push_back(
        Builder().Header(64, 48, MakePalette(256, 9)).Image(0, 0, 64, 48, LzwEncode(pixels, 11)).Trailer().bytes());

    int written = 0;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // A skipped seed still uses up its index, so the file numbers can have gaps.
        if (seeds[i].empty()) continue;
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i) + ".gif";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            std::perror(path.c_str());
            return 1;
        }
        // Spreads the steering over the seeds, wrapping at 256: seed 6 gets 222, seed 7 gets 259 -
        // 256 = 3.
        const unsigned char steer = static_cast<unsigned char>(i * 37);
        std::fwrite(&steer, 1, 1, file);
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
        std::fclose(file);
        ++written;
    }
    std::printf("%d seeds\n", written);
    return 0;
}
