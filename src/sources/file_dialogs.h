// The file choices: the object file, read whole into memory and kept for the
// "file" state of "cur object", its reader chosen by its first bytes or its
// name (object_formats); the RAW texture of the key X; and the name a model is
// saved under (Save As), with the question before a file is replaced. The
// chooser is our own, drawn over the render area in the panel font and run
// modally on the window's messages; a scripted backend answers it instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sources/object_formats.h"

// ---- The object file ----

struct ObjectFile {
    std::string path;
    std::vector<uint8_t> data;  // the whole file, never changed after reading
    ObjectFormat format = ObjectFormat::Format3ds;
    std::string sceneExtension;  // FormatScene: the importer's extension
};

extern ObjectFile objectFile;

// Object files above this size are refused before anything is allocated: 2 GiB
// holds a 3DS file of the store's most vertices and faces (about 340 MB) and an
// ASC file of most of them.
constexpr uint64_t objectFileLimit = uint64_t(2) << 30;

// The first line of every refusal of an object file.
constexpr const char* objectRefusedMessage = "Not an 3d object file or read error.";

// What the message box says when path is refused for why: the first line
// above, then "PATH: WHY".
std::string objectRefusalText(const std::string& path, const std::string& why);

// Reads a regular, non-empty file of at most objectFileLimit bytes into
// objectFile, opened once (platform::readRegularFile), and chooses its reader
// (chooseObjectFormat). False with the reason in a user's words ("file not
// found", "is a folder", "empty file", "format not recognised (.xyz)"),
// objectFile unchanged.
bool readObjectFile(const std::string& path, std::string& why);

// The mesh from objectFile: for 3DS and ASC count, allocateStore, fill; for
// the other formats the scene importer. False, with the reason in why and the
// mesh unchanged, when the file is refused.
bool loadObjectFile(std::string& why);

// ---- The chooser ----

enum class ChooserKind { ObjectFile, RawTexture, SaveObject };

// Modal chooser over the render area, drawn at the interface scale and drawn
// again at a new size when the window's changes; true with the chosen path,
// false when cancelled. A scripted backend's answer is taken without showing
// anything.
bool runFileChooser(ChooserKind kind, std::string& path);

// The save chooser, starting in folder with name in its name field; true with
// the path to save to, false when cancelled. Typed text goes to the name field
// (text input is on while it runs). On return folder and name hold what it was
// left with, for asking again. A scripted backend's answer is taken instead.
bool runSaveChooser(std::string& folder, std::string& name, std::string& path);

// Modal question over the render area at the interface scale, "Replace
// NAME?": true for Enter or Y,
// false for Escape or N, and false (the message put back) when the window is
// closed meanwhile or when no input can arrive any more.
bool askToReplace(const std::string& name);

class FileChooser;

// The chooser of a kind as the last one of that kind was left (its folder and
// filter), or in the current folder with the first filter; and the leaving.
FileChooser reopenChooser(ChooserKind kind, int width, int height);
void rememberChooser(const FileChooser& chooser);

struct ChooserFilter {
    std::string description;
    // Lower-case extensions without the dot, matched in any case; empty for
    // every file. Mesh files: also a file without an extension that its first
    // bytes say is one.
    std::vector<std::string> extensions;
    bool byContent = false;
};

struct ChooserEntry {
    std::string name;
    bool folder = false;
};

enum class ChooserAction { None, Open, Cancel };

// The text a name field shows and keeps: printable characters typed, edited
// at a cursor (a byte offset that never splits a UTF-8 character).
class NameField {
public:
    void set(const std::string& text);
    void insert(const std::string& text);  // bytes below 0x20 and 0x7F are dropped
    void backspace();
    void deleteForward();
    void left();
    void right();
    void home() { cursor_ = 0; }
    void end() { cursor_ = text_.size(); }
    const std::string& text() const { return text_; }
    size_t cursor() const { return cursor_; }

private:
    std::string text_;
    size_t cursor_ = 0;
};

// What the chooser shows and how it reacts, apart from the message loop:
// positions are relative to the chooser's top-left corner.
class FileChooser {
public:
    // filter: the index of the filter shown first (out of range: the first);
    // name: the name proposed in a save chooser's name field.
    FileChooser(ChooserKind kind, std::string folder, int width, int height, int filter = 0,
                const std::string& name = "");

    // Lists the folder: ".." unless at the root, then folders, then the files
    // the current filter matches, each group sorted by name ignoring case.
    // Under "All mesh files" a file without an extension is read up to
    // formatHeadBytes to see whether its first bytes tell a mesh format.
    void readFolder();

    // A save chooser: the name field takes typed text, its editing keys
    // (Backspace, Delete, Left, Right, Home, End) and Enter, which saves under
    // the name (a name of a folder goes into it; a name without a format we
    // write is refused in the status row); Up, Down, Page Up and Page Down move
    // to the list, where Enter opens a folder or saves over the file and
    // Backspace goes up; Tab changes the filter; Escape cancels.
    ChooserAction keyDown(uint16_t key, double nowMs);
    ChooserAction textInput(const std::string& text);
    ChooserAction leftDown(int x, int y, double nowMs);
    void wheel(int steps);  // positive: towards the top
    // A new size (the window's changed): the selection stays in view.
    void resize(int width, int height);

    // The whole chooser, width x height pixels, into target.
    void draw(uint32_t* target, int pitch) const;

    ChooserKind kind() const { return kind_; }
    const std::string& folder() const { return folder_; }
    const std::vector<ChooserEntry>& entries() const { return entries_; }
    int selected() const { return selected_; }
    int top() const { return top_; }
    int filterIndex() const { return filter_; }
    int visibleRows() const;
    const std::string& chosenPath() const { return chosen_; }
    // A save chooser's name field and whether keys go to it (not the list).
    const NameField& nameField() const { return name_; }
    bool nameFocused() const { return nameFocus_; }
    const std::string& statusText() const { return status_; }

    // Layout, for the mouse and for tests.
    static constexpr int margin = 8;
    static constexpr int rowHeight = 18;
    static constexpr int listTop = margin + 2 * rowHeight + 6;
    static constexpr int footerHeight = 2 * rowHeight + margin + 6;
    static constexpr int saveFooterHeight = 3 * rowHeight + margin + 6;
    // The name row of a save chooser, from its bottom edge.
    static constexpr int nameRowFromBottom = margin + 3 * rowHeight;
    static constexpr double doubleClickMs = 500;
    static constexpr double typeAheadMs = 1000;

private:
    ChooserAction activate();  // Enter or double click on the selection
    ChooserAction saveKey(uint16_t key, double nowMs);
    ChooserAction acceptName();
    int footer() const { return kind_ == ChooserKind::SaveObject ? saveFooterHeight : footerHeight; }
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
    NameField name_;
    std::string proposed_;
    bool nameFocus_ = false;
};
