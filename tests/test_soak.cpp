// Soak: frames on the headless backend cycling every shading model and every
// object (the start-up file, the heart, the tetrahedron, the three swept
// surfaces, the three tea-set pieces), with new lights, textures, bumps, a
// subdivision, a displacement and a save along the way. Every round of objects
// is the same, so resident memory is read at the same point of each round: at
// the first round's end after the first 1000 frames and at every round's end
// after that, it stays within 1 MiB of that first reading.
//
// The CI form runs 3600 frames (four rounds); the long form:
//   QUENMARA_SOAK_FRAMES=200000 quenmara_tests --gtest_filter='Soak.*'
// Under the address sanitizer freed blocks sit in its quarantine, so resident
// memory says nothing there and only the frames run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "panel/buttons.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool residentMemoryMeaningful = false;
#else
constexpr bool residentMemoryMeaningful = true;
#endif
#else
constexpr bool residentMemoryMeaningful = true;
#endif

namespace {
constexpr long ciFrames = 3600;
constexpr long warmUpFrames = 1000;
constexpr long allowedGrowth = 1024 * 1024;
// The model advances every 5 frames and the object every 90, so a round of
// ten objects takes 900 frames.
constexpr long modelPeriod = 5;
constexpr long objectPeriod = 18 * modelPeriod;
constexpr long roundFrames = 10 * objectPeriod;

// One round of objects, each with one more command after it: F2 through
// "hrt ", "tetr", "r.s.", "pipe", "r.sp" and back to "file", then B through the
// teapot, the cup, the spoon and back to "main", which reloads the file. Every
// round is the same, so the stores of one round are those of the next.
struct Step {
    uint16_t object, extra;
};
const Step objectRound[] = {
    {platform::VK_F2, 'T'},              // the heart, subdivided
    {platform::VK_F2, 'H'},              // the tetrahedron, unused vertices removed
    {platform::VK_F2, platform::VK_TAB}, // "r.s.", new lights
    {platform::VK_F2, platform::VK_F7},  // "pipe", the next texture
    {platform::VK_F2, platform::VK_F6},  // "r.sp", the other bump map
    {platform::VK_F2, platform::VK_F8},  // "file", saved
    {'B', 'D'},                          // the teapot, displaced
    {'B', platform::VK_TAB},             // the cup
    {'B', platform::VK_F7},              // the spoon
    {'B', 'U'},                          // "main": the file again, a new shadow
};

long residentBytes()
{
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

void key(uint16_t k)
{
    platform::Message m;
    m.type = platform::MessageType::KeyDown;
    m.key = k;
    platform::postMessage(m);
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("quenmara_soak_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);  // the saves land here

        headless::setDisplaySize(640, 480);
        headless::setPumpHook(nullptr);
        headless::setDialogAnswerSource(nullptr);
        platform::clearMessages();
        platform::setFixedCycleCounter(true, 0);
        StartupOptions options;
        options.objectFile = std::string(QUENMARA_SOURCE_DIR) + "/samples/heart.3ds";
        // The undo history is meant to grow up to its budget: a small one is
        // full within the first round, so what is measured after it is the rest.
        options.undoMemory = uint64_t(4) << 20;
        int exitCode = 0;
        ASSERT_TRUE(startup(options, exitCode)) << exitCode;
    }
    void TearDown() override
    {
        shutdown();
        platform::clearMessages();
        platform::setFixedCycleCounter(false, 0);
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    fs::path previous, folder;
};
}  // namespace

TEST_F(Soak, ResidentMemoryStaysFlatAcrossModelsAndObjects)
{
    const char* text = std::getenv("QUENMARA_SOAK_FRAMES");
    const long frames = text && *text ? std::strtol(text, nullptr, 10) : ciFrames;
    ASSERT_GE(frames, warmUpFrames + 2 * roundFrames);

    int exitCode = 0;
    std::bitset<18> models;
    std::bitset<6> objects;
    std::bitset<4> pieces;
    long baseline = -1, baselineAt = 0, highest = -1, highestAt = 0;
    size_t nextStep = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        if (frame % objectPeriod == 0) {
            const Step& step = objectRound[nextStep++ % std::size(objectRound)];
            key(step.object);
            key(step.extra);
        } else if (frame % modelPeriod == 0) {
            key(platform::VK_SPACE);
        }
        ASSERT_TRUE(runPass(exitCode)) << "frame " << frame;
        models.set(size_t(stateOf(btnDrawModel)));
        objects.set(size_t(stateOf(btnCurrentObject)));
        pieces.set(size_t(stateOf(btnBezier)));
        if (frame % roundFrames == 0 && frame >= warmUpFrames) {
            const long now = residentBytes();
            ASSERT_GT(now, 0);
            if (baseline < 0) {
                baseline = now;
                baselineAt = frame;
            }
            if (now > highest) {
                highest = now;
                highestAt = frame;
            }
        }
    }
    EXPECT_TRUE(models.all()) << models.to_string();
    EXPECT_TRUE(objects.all()) << objects.to_string();
    EXPECT_TRUE(pieces.all()) << pieces.to_string();
    std::printf("soak: %ld frames, resident %ld KiB at frame %ld, highest %ld KiB at frame %ld\n", frames,
                baseline / 1024, baselineAt, highest / 1024, highestAt);
    if (residentMemoryMeaningful) {
        EXPECT_LT(highest - baseline, allowedGrowth) << "grew by " << (highest - baseline) / 1024 << " KiB";
    }
}
