// The two file choices: the start-up object file, read whole into memory and
// kept for the "file" state of "cur object", and the RAW texture of the key X.
// The chooser is our own, drawn over the render area in the panel font and run
// modally on the window's messages; a scripted backend answers it instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- The object file ----

enum class ObjectFormat { Format3ds, FormatAsc };

struct ObjectFile {
    std::string path;
    std::vector<uint8_t> data;  // the whole file, never changed after reading
    ObjectFormat format = ObjectFormat::Format3ds;
};

extern ObjectFile objectFile;

// Object files above this size are refused before anything is allocated.
constexpr uint64_t objectFileLimit = uint64_t(256) << 20;

enum class ChooseResult { Chosen, Cancelled, Unreadable };

// Start-up: the object-file chooser (or givenPath, when not empty, as the answer),
// then the whole file into objectFile. Unreadable prints one line on stderr.
ChooseResult chooseObjectFile(const std::string& givenPath);

// Reads a regular, non-empty file of at most objectFileLimit bytes into
// objectFile, opened once (platform::readRegularFile), and sets the format from
// its first 16-bit word (0x4D4D: 3DS).
bool readObjectFile(const std::string& path, std::string& why);

// The mesh from objectFile: count, allocateStore, fill. False, with one line on
// stderr saying why and the mesh unchanged, when the file is refused.
bool loadObjectFile();

// ---- The chooser ----

enum class ChooserKind { ObjectFile, RawTexture };

// Modal chooser over the render area; true with the chosen path, false when
// cancelled. A scripted backend's answer is taken without showing anything.
bool runFileChooser(ChooserKind kind, std::string& path);

struct ChooserFilter {
    const char* description;
    const char* pattern;  // "*.ext" (any case) or "*.*"
};

struct ChooserEntry {
    std::string name;
    bool folder = false;
};

enum class ChooserAction { None, Open, Cancel };

// What the chooser shows and how it reacts, apart from the message loop:
// positions are relative to the chooser's top-left corner.
class FileChooser {
public:
    FileChooser(ChooserKind kind, std::string folder, int width, int height);

    // Lists the folder: ".." unless at the root, then folders, then the files
    // the current filter matches, each group sorted by name ignoring case.
    void readFolder();

    ChooserAction keyDown(uint16_t key, double nowMs);
    ChooserAction leftDown(int x, int y, double nowMs);
    void wheel(int steps);  // positive: towards the top

    // The whole chooser, width x height pixels, into target.
    void draw(uint32_t* target, int pitch) const;

    const std::string& folder() const { return folder_; }
    const std::vector<ChooserEntry>& entries() const { return entries_; }
    int selected() const { return selected_; }
    int top() const { return top_; }
    int filterIndex() const { return filter_; }
    int visibleRows() const;
    const std::string& chosenPath() const { return chosen_; }

    // Layout, for the mouse and for tests.
    static constexpr int margin = 8;
    static constexpr int rowHeight = 18;
    static constexpr int listTop = margin + 2 * rowHeight + 6;
    static constexpr int footerHeight = 2 * rowHeight + margin + 6;
    static constexpr double doubleClickMs = 500;
    static constexpr double typeAheadMs = 1000;

private:
    ChooserAction activate();  // Enter or double click on the selection
    void goUp();
    void select(int index);
    bool matches(const std::string& name) const;

    ChooserKind kind_;
    std::vector<ChooserFilter> filters_;
    int filter_ = 0;
    std::string folder_;
    int width_;
    int height_;
    std::vector<ChooserEntry> entries_;
    int selected_ = 0;
    int top_ = 0;
    std::string status_;
    std::string typed_;
    double lastTypeMs_ = -1e30;
    int lastClickIndex_ = -1;
    double lastClickMs_ = -1e30;
    std::string chosen_;
};
