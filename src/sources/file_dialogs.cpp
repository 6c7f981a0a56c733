// Owns the start-up object file and the chooser. The chooser lists one folder
// at a time (std::filesystem, no OS calls), draws itself into its own pixel
// buffer and runs a modal loop on the platform's message queue until a file is
// opened or the choice cancelled; window-closing messages end it and are put
// back for the main loop. Leaves out: the readers themselves (reader_3ds,
// reader_asc, reader_scene), the choice between them (object_formats) and the
// RAW conversion (raw_texture).
#include "sources/file_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "platform/common/font.h"
#include "core/screen.h"
#include "platform/platform.h"
#include "sources/object_formats.h"
#include "sources/reader_3ds.h"
#include "sources/reader_asc.h"
#include "sources/reader_scene.h"
#include "sources/save_model.h"

// Turns a user's choice of file into a path and, for an object file, into a loaded model. Opening
// runs in two stages: readObjectFile fills the shared objectFile once its checks pass, and
// loadObjectFile then parses those bytes into the mesh store, so it must come second. FileChooser
// holds the listing, selection and name field and answers each input with a ChooserAction;
// runChooserLoop feeds it platform messages and repaints until that answer is no longer None. The
// open choosers keep their folder and filter in chooserMemory between runs, while the save chooser
// keeps its folder and name in the caller's strings.
ObjectFile objectFile;

namespace {
namespace fs = std::filesystem;

// The first filter is the one a new chooser starts with, since filter index 0 is the default. An
// empty extension list means no restriction, and the true flag lets files without an extension in
// by their content.
std::vector<ChooserFilter> objectFilters()
{
    return {
        {"All mesh files", meshFileExtensions(), true},
        {"3ds objects (*.3ds)", {"3ds"}, false},
        {"asc objects (*.asc)", {"asc"}, false},
        {"All files (*.*)", {}, false},
    };
}

std::vector<ChooserFilter> rawFilters()
{
    return {
        {"raw file 512X512 (*.raw)", {"raw"}, false},
        {"All files (*.*)", {}, false},
    };
}

// Built from saveFormats, the same list acceptName quotes in its refusal, so the filter and the
// message name the same extensions.
std::vector<ChooserFilter> saveFilters()
{
    std::vector<std::string> written;
    for (const SaveFormatInfo& f : saveFormats())
        written.push_back(f.extension);
    return {
        {"Mesh files Quenmara writes", written, false},
        {"All files (*.*)", {}, false},
    };
}

std::vector<ChooserFilter> filtersOf(ChooserKind kind)
{
    switch (kind) {
    case ChooserKind::ObjectFile: return objectFilters();
    case ChooserKind::RawTexture: return rawFilters();
    case ChooserKind::SaveObject: return saveFilters();
    }
    return rawFilters();
}

constexpr uint32_t backgroundColour = 0x00202830;
constexpr uint32_t ruleColour = 0x00607080;
constexpr uint32_t textColour = 0x00E0E0E0;
constexpr uint32_t folderColour = 0x00FFD080;
constexpr uint32_t titleColour = 0x00FFFFFF;
constexpr uint32_t highlightColour = 0x00405878;
// A glyph row comes as one byte, so this width is also the number of bits drawString tests in each
// row.
constexpr int glyphWidth = 8;
constexpr int glyphHeight = 16;
constexpr int wheelRows = 3;
constexpr uint16_t vkOemPeriod = 0xBE;  // '.' on the main keyboard

constexpr const char* helpText = "Enter open  Backspace up  Tab type  Esc cancel";
constexpr const char* saveHelpText = "Enter save  Up/Down list  Tab type  Esc cancel";
constexpr uint32_t cursorColour = 0x00FFFFFF;
constexpr uint32_t quietHighlightColour = 0x00303C4C;
constexpr uint32_t promptColour = 0x00304860;

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Gives std::sort a strict order in three steps: letters without case, then the shorter name
// first, then plain byte order. The last step decides between names that differ in case alone:
// "AB" comes before "ab", where a tie would leave their order open.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = lowerCase(a[i]), y = lowerCase(b[i]);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool startsWithIgnoringCase(const std::string& name, const std::string& prefix)
{
    if (prefix.size() > name.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerCase(name[i]) != lowerCase(prefix[i]))
            return false;
    return true;
}

// The character a key types into the jump-to-name prefix; 0 for none.
char typedCharacter(uint16_t key)
{
    // Letter and digit keys carry the character's own code, so 'A' to 'Z' need just the shift to
    // lower case. Other keys give 0, which keyDown takes as nothing typed.
    if (key >= 'A' && key <= 'Z')
        return char(key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return char(key);
    switch (key) {
    case platform::VK_SPACE: return ' ';
    case platform::VK_SUBTRACT: return '-';
    case platform::VK_DECIMAL:
    case vkOemPeriod: return '.';
    default: return 0;
    }
}

// Gives an absolute path without "." or ".." parts and without a closing slash, so "/a/b/../c/"
// becomes "/a/c". An empty folder stands for the working directory. The work is on the text alone,
// so symbolic links are not resolved. acceptName also passes whole file paths through here.
std::string normalFolder(const std::string& folder)
{
    std::error_code error;
    fs::path p = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), error);
    if (error)
        p = fs::path(folder);
    std::string s = p.lexically_normal().string();
    // The size test keeps the root as "/", the form that joinPath, goUp and readFolder compare
    // with.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s.empty() ? std::string("/") : s;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Text in the panel font, clipped to the width x height target and to maxChars.
void drawString(uint32_t* target, int pitch, int width, int height, int x, int y, const std::string& text,
                uint32_t colour, int maxChars)
{
    // Counts bytes, not characters: each byte of the text takes one glyph cell.
    const int n = std::min<int>(int(text.size()), maxChars);
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(text[size_t(i)]);
        for (int r = 0; r < glyphHeight; ++r) {
            const int row = y + r;
            if (row < 0 || row >= height)
                continue;
            const uint8_t bits = glyphRow(c, r);
            for (int b = 0; b < glyphWidth; ++b) {
                const int col = x + i * glyphWidth + b;
                // A clear bit is ink and a set bit is background, with bit 0 as the leftmost
                // pixel. Background pixels are left untouched, so text can lie over a highlight
                // drawn before it.
                if (col >= 0 && col < width && !(bits & (1u << b)))
                    target[size_t(row) * size_t(pitch) + size_t(col)] = colour;
            }
        }
    }
}

void fillRect(uint32_t* target, int pitch, int width, int height, int x, int y, int w, int h, uint32_t colour)
{
    // The rectangle is cut to the target first, so the loops need no test per pixel. One that lies
    // wholly outside ends with x0 >= x1 or y0 >= y1 and draws nothing.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col)
            target[size_t(row) * size_t(pitch) + size_t(col)] = colour;
}

// A file without an extension is shown under "All mesh files" when its first
// bytes tell a mesh format; read through one non-blocking open, as a load would.
bool recognisedByContent(const std::string& path)
{
    platform::RegularFile file;
    std::string why;
    if (!file.open(path, why) || file.size() == 0)
        return false;
    // At most formatHeadBytes are read, whatever the file's size, because this runs for each file
    // without an extension while a folder is listed.
    std::vector<uint8_t> head;
    if (!file.readStart(size_t(std::min<uint64_t>(file.size(), formatHeadBytes)), head, why))
        return false;
    return formatFromContent(head, file.size()).format != ObjectFormat::Unknown;
}

// Keeps the end of a text that is too long, marking the cut with "...".
std::string fitTail(const std::string& text, int maxChars)
{
    // With maxChars 8, "/home/models" becomes "...odels": three dots and the last five bytes.
    // Below 4 there is no room for dots and text, so the whole string goes back and drawString
    // clips it. This also covers the negative values a very narrow window gives.
    if (int(text.size()) <= maxChars || maxChars < 4)
        return text;
    return "..." + text.substr(text.size() - size_t(maxChars - 3));
}
}  // namespace

// ---- The object file ----

std::string objectRefusalText(const std::string& path, const std::string& why)
{
    return std::string(objectRefusedMessage) + "\n" + path + ": " + why;
}

bool readObjectFile(const std::string& path, std::string& why)
{
    // One open, checked and sized as opened: a file replaced meanwhile is read
    // whole in one of its versions, and a FIFO put there is refused, not waited on.
    std::vector<uint8_t> data;
    if (!platform::readRegularFile(path, objectFileLimit, data, why))
        return false;
    if (data.empty()) {
        why = "empty file";
        return false;
    }
    // The format is judged from the first formatHeadBytes, or the whole file when it is shorter,
    // together with the full size and the path.
    const size_t head = std::min(data.size(), formatHeadBytes);
    const FormatChoice choice = chooseObjectFormat(std::span<const uint8_t>(data.data(), head), data.size(), path);
    if (choice.format == ObjectFormat::Unknown) {
        const std::string extension = extensionOf(path);
        why = extension.empty() ? "format not recognised (no extension)" : "format not recognised (." + extension + ")";
        return false;
    }
    // objectFile is written after the last check, so a refused file leaves the previous one whole.
    // The four fields belong together: loadObjectFile picks the reader by format and names the
    // model from path.
    objectFile.path = path;
    objectFile.data = std::move(data);
    objectFile.format = choice.format;
    objectFile.sceneExtension = choice.sceneExtension;
    return true;
}

// Works on the bytes held in objectFile and opens nothing itself. Scene files go through a single
// call; 3ds and asc files take two passes over the same bytes, a count and a fill. beginModel is
// reached on success alone, so a failed load does not start a new model.
bool loadObjectFile(std::string& why)
{
    const std::span<const uint8_t> bytes(objectFile.data);
    switch (objectFile.format) {
    case ObjectFormat::FormatScene:
        if (!loadSceneFile(bytes, objectFile.path, objectFile.sceneExtension, why))
            return false;
        beginModel(fs::path(objectFile.path).filename().string(), objectFile.path);
        return true;
    case ObjectFormat::Unknown: why = "format not recognised"; return false;
    case ObjectFormat::Format3ds:
    case ObjectFormat::FormatAsc: break;
    }
    const bool is3ds = objectFile.format == ObjectFormat::Format3ds;
    // Counting comes before allocateStore and filling after it, and the order must stay. Bytes the
    // count refuses return here, before the store is allocated again.
    if (!(is3ds ? count3ds(bytes, why) : countAsc(bytes, why)))
        return false;
    allocateStore();
    // The counting pass checked everything the filling pass reads.
    if (!(is3ds ? fill3ds(bytes) : fillAsc(bytes))) {
        why = "read error";
        return false;
    }
    beginModel(fs::path(objectFile.path).filename().string(), objectFile.path);
    return true;
}

// ---- The chooser ----

// ---- The name field ----

namespace {
// UTF-8 bytes after the first of a character have the form 10xxxxxx. The name field uses this to
// keep its cursor off the middle of a character.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// Goes through insert, so a proposed name loses its control characters just as typed text does,
// and the cursor ends behind the last byte.
void NameField::set(const std::string& text)
{
    text_.clear();
    cursor_ = 0;
    insert(text);
}

void NameField::insert(const std::string& text)
{
    std::string kept;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            kept += c;
    text_.insert(cursor_, kept);
    cursor_ += kept.size();
}

// Uses left to find where the character before the cursor starts, then erases from there to the
// old position. A two-byte letter therefore goes as a whole, and the cursor already stands in the
// right place.
void NameField::backspace()
{
    if (cursor_ == 0)
        return;
    const size_t end = cursor_;
    left();
    text_.erase(cursor_, end - cursor_);
}

void NameField::deleteForward()
{
    if (cursor_ >= text_.size())
        return;
    // right moves the cursor over one whole character to find its end. Since the erased bytes lay
    // behind start, the cursor has to be put back there.
    const size_t start = cursor_;
    right();
    text_.erase(start, cursor_ - start);
    cursor_ = start;
}

void NameField::left()
{
    // Steps back over continuation bytes until a leading byte is reached. From behind a two-byte
    // letter the cursor moves two bytes; at the start of the text it stays at 0.
    while (cursor_ > 0) {
        --cursor_;
        if (!continuationByte(text_[cursor_]))
            break;
    }
}

void NameField::right()
{
    if (cursor_ >= text_.size())
        return;
    ++cursor_;
    while (cursor_ < text_.size() && continuationByte(text_[cursor_]))
        ++cursor_;
}

FileChooser::FileChooser(ChooserKind kind, std::string folder, int width, int height, int filter,
                         const std::string& name)
    : kind_(kind), filters_(filtersOf(kind)), folder_(normalFolder(folder)), width_(width), height_(height)
{
    // An index outside this kind's filters falls back to the first one, so filter_ can index
    // filters_ without a further check.
    filter_ = filter >= 0 && filter < int(filters_.size()) ? filter : 0;
    if (kind_ == ChooserKind::SaveObject) {
        name_.set(name);
        proposed_ = name;
        nameFocus_ = true;
    }
    // Comes last because listing uses folder_ and filter_, the latter through matches.
    readFolder();
}

int FileChooser::visibleRows() const
{
    // A window too low for the list still counts one row, which keeps the scrolling sums in select
    // and the page steps valid.
    return std::max(1, (height_ - listTop - footer()) / rowHeight);
}

bool FileChooser::matches(const std::string& name) const
{
    const ChooserFilter& filter = filters_[size_t(filter_)];
    if (filter.extensions.empty())
        return true;
    const std::string extension = extensionOf(name);
    // Content is looked at for names without an extension, and under a byContent filter alone; a
    // file with a foreign extension stays hidden there without being opened.
    if (extension.empty())
        return filter.byContent && recognisedByContent(joinPath(folder_, name));
    return std::find(filter.extensions.begin(), filter.extensions.end(), extension) != filter.extensions.end();
}

// Rebuilds the list from the disk and resets selection, scroll, click and typed prefix, which all
// referred to the old entries. status_ is cleared too, so a message for the user has to be set
// after this call. Names that start with a dot are left out.
void FileChooser::readFolder()
{
    entries_.clear();
    status_.clear();
    std::vector<ChooserEntry> folders, files;
    std::error_code error;
    fs::directory_iterator it(fs::path(folder_), fs::directory_options::skip_permission_denied, error);
    if (error)
        status_ = "Cannot read this folder: " + error.message();
    // An error while stepping ends the loop and keeps the entries read so far. When the folder
    // can't be opened at all, status_ says why and the list holds ".." alone, except at the root,
    // so the user can still go back.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        if (it->is_directory(kindError))
            folders.push_back({name, true});
        else if (it->is_regular_file(kindError) && matches(name))
            files.push_back({name, false});
    }
    const auto byName = [](const ChooserEntry& a, const ChooserEntry& b) { return lessIgnoringCase(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    if (folder_ != "/")
        entries_.push_back({"..", true});
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
    selected_ = 0;
    top_ = 0;
    lastClickIndex_ = -1;
    typed_.clear();
}

void FileChooser::select(int index)
{
    const int n = int(entries_.size());
    // In an empty list this gives 0 although no entry has that index, so activate tests for an
    // empty list before it reads one.
    selected_ = std::clamp(index, 0, std::max(0, n - 1));
    const int rows = visibleRows();
    // Scrolls just far enough to show the selection. With 10 rows and top_ 0, selecting entry 12
    // sets top_ to 3, which shows entries 3 to 12; selecting entry 1 next sets top_ to 1.
    if (selected_ < top_)
        top_ = selected_;
    if (selected_ >= top_ + rows)
        top_ = selected_ - rows + 1;
}

void FileChooser::goUp()
{
    const fs::path current(folder_);
    const fs::path parent = current.parent_path();
    if (folder_ == "/" || parent.empty() || parent == current)
        return;
    // The name of the folder being left is taken before folder_ changes. Once the parent is listed
    // that entry is selected, so going up and pressing Enter leads back.
    const std::string child = current.filename().string();
    folder_ = normalFolder(parent.string());
    readFolder();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].folder && entries_[i].name == child)
            select(int(i));
}

// Opens the selected entry. A folder is listed in place and gives None, so the loop goes on. A
// file ends an open chooser with its path in chosen_, while in a save chooser its name passes
// through acceptName and the same checks as a typed one.
ChooserAction FileChooser::activate()
{
    if (entries_.empty())
        return ChooserAction::None;
    const ChooserEntry entry = entries_[size_t(selected_)];
    if (!entry.folder && kind_ == ChooserKind::SaveObject) {
        name_.set(entry.name);
        return acceptName();
    }
    if (!entry.folder) {
        chosen_ = joinPath(folder_, entry.name);
        return ChooserAction::Open;
    }
    if (entry.name == "..") {
        goUp();
    } else {
        folder_ = joinPath(folder_, entry.name);
        readFolder();
    }
    return ChooserAction::None;
}

ChooserAction FileChooser::acceptName()
{
    const std::string typed = name_.text();
    if (typed.empty()) {
        status_ = "Type a name for the file";
        return ChooserAction::None;
    }
    // A typed name may be absolute or lead out of the folder: "../x.asc" typed in "/a/b" gives
    // "/a/x.asc". The result is made normal before the folder test and before it can become
    // chosen_.
    const std::string path = normalFolder(typed[0] == '/' ? typed : joinPath(folder_, typed));
    std::error_code error;
    if (fs::is_directory(path, error)) {
        // A folder's name goes into the folder, the name proposed first back.
        folder_ = path;
        readFolder();
        name_.set(proposed_);
        return ChooserAction::None;
    }
    if (!saveNameRefusal(path).empty()) {
        // Short enough for the row of a narrow chooser.
        const std::string extension = extensionOf(path);
        std::string use;
        // The last extension is joined with "or" and those between with a space, so three formats
        // a, b and c read ".a .b or .c".
        for (const SaveFormatInfo& f : saveFormats())
            use += std::string(use.empty() ? "" : &f == &saveFormats().back() ? " or " : " ") + "." + f.extension;
        status_ = extension.empty() ? std::string("No extension") : "Unknown extension ." + extension;
        status_ += ": use " + use;
        return ChooserAction::None;
    }
    // No test for an existing file is made here; askToReplace is a separate question that this
    // class does not ask.
    chosen_ = path;
    return ChooserAction::Open;
}

// Typed text belongs to the save chooser's name field and takes the keys back from the list. An
// open chooser ignores it, because its jump to a name works from key codes in keyDown.
ChooserAction FileChooser::textInput(const std::string& text)
{
    if (kind_ != ChooserKind::SaveObject)
        return ChooserAction::None;
    nameFocus_ = true;
    status_.clear();
    name_.insert(text);
    return ChooserAction::None;
}

// nameFocus_ decides what Enter, Backspace, Home and End act on. The arrows up and down and the
// page keys hand the keys to the list; Left, Right and Delete hand them back to the name. Letters
// have no case here, since they arrive through textInput.
ChooserAction FileChooser::saveKey(uint16_t key, double)
{
    const int page = std::max(1, visibleRows() - 1);
    const bool onName = nameFocus_;
    switch (key) {
    case platform::VK_ESCAPE: return ChooserAction::Cancel;
    case platform::VK_TAB:
        filter_ = (filter_ + 1) % int(filters_.size());
        readFolder();
        break;
    case platform::VK_UP: nameFocus_ = false; select(selected_ - 1); break;
    // The first press from the name field just moves the keys to the list and keeps its selection;
    // the next one goes down a row.
    case platform::VK_DOWN: nameFocus_ = false; select(onName ? selected_ : selected_ + 1); break;
    case platform::VK_PRIOR: nameFocus_ = false; select(selected_ - page); break;
    case platform::VK_NEXT: nameFocus_ = false; select(selected_ + page); break;
    case platform::VK_RETURN: return onName ? acceptName() : activate();
    case platform::VK_BACK:
        if (onName) {
            status_.clear();
            name_.backspace();
        } else {
            goUp();
        }
        break;
    case platform::VK_HOME:
        if (onName)
            name_.home();
        else
            select(0);
        break;
    case platform::VK_END:
        if (onName)
            name_.end();
        else
            select(int(entries_.size()) - 1);
        break;
    case platform::VK_DELETE: nameFocus_ = true; status_.clear(); name_.deleteForward(); break;
    case platform::VK_LEFT: nameFocus_ = true; name_.left(); break;
    case platform::VK_RIGHT: nameFocus_ = true; name_.right(); break;
    default: break;
    }
    return ChooserAction::None;
}

ChooserAction FileChooser::keyDown(uint16_t key, double nowMs)
{
    if (kind_ == ChooserKind::SaveObject)
        return saveKey(key, nowMs);
    // A page is one row less than what is visible, so one row of the old page stays in sight. It
    // is at least 1, or the page keys would stand still in a list of one row.
    const int page = std::max(1, visibleRows() - 1);
    switch (key) {
    case platform::VK_UP: select(selected_ - 1); break;
    case platform::VK_DOWN: select(selected_ + 1); break;
    case platform::VK_PRIOR: select(selected_ - page); break;
    case platform::VK_NEXT: select(selected_ + page); break;
    case platform::VK_HOME: select(0); break;
    case platform::VK_END: select(int(entries_.size()) - 1); break;
    case platform::VK_RETURN: return activate();
    case platform::VK_BACK: goUp(); break;
    case platform::VK_TAB:
        filter_ = (filter_ + 1) % int(filters_.size());
        readFolder();
        break;
    case platform::VK_ESCAPE: return ChooserAction::Cancel;
    default: {
        const char c = typedCharacter(key);
        if (!c)
            break;
        // Keys that follow each other within typeAheadMs build one prefix, so "s" then "p" looks
        // for "sp"; after a longer pause the prefix starts again. The first match in list order is
        // taken, so folders come before files. With no match the selection stays.
        if (nowMs - lastTypeMs_ > typeAheadMs)
            typed_.clear();
        lastTypeMs_ = nowMs;
        typed_ += c;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].name != ".." && startsWithIgnoringCase(entries_[i].name, typed_)) {
                select(int(i));
                break;
            }
        }
        break;
    }
    }
    return ChooserAction::None;
}

// Takes positions in interface pixels from the chooser's own corner; runChooserLoop converts them.
// A click lands on the list, the filter row, which steps to the next filter, or the name row when
// saving. The row positions must agree with those draw computes.
ChooserAction FileChooser::leftDown(int x, int y, double nowMs)
{
    const int rows = visibleRows();
    const int filterRowY = height_ - margin - 2 * rowHeight;
    const int nameRowY = height_ - nameRowFromBottom;
    const bool saving = kind_ == ChooserKind::SaveObject;
    if (x >= 0 && x < width_ && y >= listTop && y < listTop + rows * rowHeight) {
        // The scroll position is added, so with top_ 5 a click in the third visible row means
        // entry 7.
        const int index = top_ + (y - listTop) / rowHeight;
        if (index >= int(entries_.size()))
            return ChooserAction::None;
        // A double click needs the same entry twice within doubleClickMs. The index is set to -1
        // afterwards so that a third click starts a new pair, and readFolder resets it so that a
        // click in the old folder can't pair with one in the new.
        const bool twice = index == lastClickIndex_ && nowMs - lastClickMs_ <= doubleClickMs;
        select(index);
        if (saving) {
            // A click on a file takes its name; the list has the keys.
            nameFocus_ = false;
            if (!entries_[size_t(index)].folder)
                name_.set(entries_[size_t(index)].name);
        }
        if (twice) {
            lastClickIndex_ = -1;
            return activate();
        }
        lastClickIndex_ = index;
        lastClickMs_ = nowMs;
    } else if (x >= 0 && x < width_ && y >= filterRowY && y < filterRowY + rowHeight) {
        filter_ = (filter_ + 1) % int(filters_.size());
        readFolder();
    } else if (saving && x >= 0 && x < width_ && y >= nameRowY && y < nameRowY + rowHeight) {
        nameFocus_ = true;
    }
    return ChooserAction::None;
}

void FileChooser::wheel(int steps)
{
    // The list stops with its last entry in the bottom row; when all entries fit, most is 0 and
    // the list stays put. A positive step scrolls up: from top_ 10, one step gives 7. The
    // selection does not move and may leave the view.
    const int most = std::max(0, int(entries_.size()) - visibleRows());
    top_ = std::clamp(top_ - steps * wheelRows, 0, most);
}

void FileChooser::resize(int width, int height)
{
    width_ = width;
    height_ = height;
    // A higher window shows more rows, so top_ is pulled back to avoid empty rows below the last
    // entry. select then brings the selection into view if fewer rows remain.
    top_ = std::clamp(top_, 0, std::max(0, int(entries_.size()) - visibleRows()));
    select(selected_);
}

void FileChooser::draw(uint32_t* target, int pitch) const
{
    const int w = width_, h = height_;
    const int chars = std::max(0, (w - 2 * margin) / glyphWidth);
    fillRect(target, pitch, w, h, 0, 0, w, h, backgroundColour);
    const char* title = kind_ == ChooserKind::ObjectFile   ? "Open object file"
                        : kind_ == ChooserKind::SaveObject ? "Save object as"
                                                           : "Open texture file";
    drawString(target, pitch, w, h, margin, margin, title, titleColour, chars);
    // The label "Folder: " takes 8 of the characters in the row, so the path gets the rest and
    // loses its start when too long.
    drawString(target, pitch, w, h, margin, margin + rowHeight, "Folder: " + fitTail(folder_, chars - 8), textColour,
               chars);
    fillRect(target, pitch, w, h, margin, listTop - 4, w - 2 * margin, 1, ruleColour);

    const int rows = visibleRows();
    for (int r = 0; r < rows; ++r) {
        const int index = top_ + r;
        if (index >= int(entries_.size()))
            break;
        const ChooserEntry& e = entries_[size_t(index)];
        const int y = listTop + r * rowHeight;
        // While the name has the keys, the list's selection is shown dimmer.
        if (index == selected_)
            fillRect(target, pitch, w, h, margin - 2, y, w - 2 * margin + 4, rowHeight,
                     nameFocus_ ? quietHighlightColour : highlightColour);
        drawString(target, pitch, w, h, margin, y + 1, e.folder ? e.name + "/" : e.name,
                   e.folder ? folderColour : textColour, chars);
    }

    const int filterRowY = h - margin - 2 * rowHeight;
    const bool saving = kind_ == ChooserKind::SaveObject;
    if (saving) {
        const int nameRowY = h - nameRowFromBottom;
        fillRect(target, pitch, w, h, margin, nameRowY - 4, w - 2 * margin, 1, ruleColour);
        if (nameFocus_)
            fillRect(target, pitch, w, h, margin - 2, nameRowY, w - 2 * margin + 4, rowHeight, highlightColour);
        // The name's end, cursor included, when it is longer than the row.
        const std::string label = "Name: ";
        const int room = std::max(1, chars - int(label.size()) - 1);
        const std::string& text = name_.text();
        // Scrolls the name so that the cursor stays in the row. With 40 characters to a row, room
        // is 40 - 6 - 1 = 33; a cursor at 50 gives first 17, and the cursor is drawn after 39
        // cells, still inside the row.
        const size_t first = name_.cursor() > size_t(room) ? name_.cursor() - size_t(room) : 0;
        drawString(target, pitch, w, h, margin, nameRowY + 1, label + text.substr(first), textColour, chars);
        if (nameFocus_) {
            // In the gap before the character at the cursor.
            const int cursorX = margin + (int(label.size()) + int(name_.cursor() - first)) * glyphWidth - 1;
            fillRect(target, pitch, w, h, cursorX, nameRowY + 1, 1, glyphHeight, cursorColour);
        }
    } else {
        fillRect(target, pitch, w, h, margin, filterRowY - 4, w - 2 * margin, 1, ruleColour);
    }
    drawString(target, pitch, w, h, margin, filterRowY + 1,
               "Type: " + filters_[size_t(filter_)].description, textColour, chars);
    // The last row shares its place between help and status_, and a message hides the key help
    // until something clears it.
    drawString(target, pitch, w, h, margin, filterRowY + rowHeight + 1,
               !status_.empty() ? status_ : saving ? saveHelpText : helpText, textColour, chars);
}

namespace {
// Where each kind of chooser was left.
struct ChooserMemory {
    std::string folder;
    int filter = 0;
};
// Indexed by the value of ChooserKind, so a new kind with a value of 3 or more needs a longer
// array. The folders start empty, which normalFolder turns into the working directory.
ChooserMemory chooserMemory[3];

ChooserMemory& memoryOf(ChooserKind kind) { return chooserMemory[int(kind)]; }
}  // namespace

FileChooser reopenChooser(ChooserKind kind, int width, int height)
{
    const ChooserMemory& m = memoryOf(kind);
    return FileChooser(kind, m.folder, width, height, m.filter);
}

void rememberChooser(const FileChooser& chooser)
{
    ChooserMemory& m = memoryOf(chooser.kind());
    m.folder = chooser.folder();
    m.filter = chooser.filterIndex();
}

namespace {
// The render area in interface pixels: what the chooser and the question cover.
int coveredWidth() { return screen.renderWidth / screen.scale; }
int coveredHeight() { return screen.renderHeight / screen.scale; }

// Pixels of the covered area at the interface scale over the render area, and
// the few client pixels of it that the scale does not divide in colour.
void presentCover(const uint32_t* pixels, int w, int h, uint32_t colour)
{
    // A render width of 1003 at scale 2 gives w = 501, which covers 1002 pixels. The first fill
    // colours the one column left at the right, and the second the rest below, without overlapping
    // it.
    const int s = screen.scale, top = screen.renderTop;
    platform::presentScaledPixels(pixels, w, h, w, 0, top, s);
    platform::fillClientRect(w * s, top, screen.renderWidth - w * s, screen.renderHeight, colour);
    platform::fillClientRect(0, top + h * s, w * s, screen.renderHeight - h * s, colour);
}

// The chooser's modal loop on the window's messages; true with path when a file
// was chosen (or dropped on an open chooser).
bool runChooserLoop(FileChooser& chooser, std::string& path)
{
    int w = coveredWidth(), h = coveredHeight();
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));

    ChooserAction action = ChooserAction::None;
    bool redraw = true;
    while (action == ChooserAction::None) {
        if (redraw) {
            chooser.draw(pixels.data(), w);
            presentCover(pixels.data(), w, h, backgroundColour);
            redraw = false;
        }
        platform::Message m;
        // The queue is emptied before waiting, and a pending redraw is done at the top of the loop
        // first, so the screen is up to date when the wait begins.
        if (!platform::peekMessage() || !platform::takeMessage(m)) {
            // Nothing in the chooser moves by itself: it waits for input.
            platform::waitForMessage(-1);
            continue;
        }
        const double now = platform::nowMilliseconds();
        switch (m.type) {
        case platform::MessageType::KeyDown: action = chooser.keyDown(m.key, now); break;
        case platform::MessageType::Text: action = chooser.textInput(m.text); break;
        case platform::MessageType::LeftDown:
            action = chooser.leftDown(interfaceOffset(m.x, 0), interfaceOffset(m.y, screen.renderTop), now);
            break;
        case platform::MessageType::Resize:
            // The screen's size has to follow the window first, because coveredWidth and
            // coveredHeight read it. The pixel buffer and the chooser must then change together,
            // or draw would write with one size into a buffer of another.
            followClientSize(m.x, m.y);
            w = coveredWidth();
            h = coveredHeight();
            std::vector<uint32_t>(size_t(w) * size_t(h)).swap(pixels);
            chooser.resize(w, h);
            break;
        case platform::MessageType::Wheel: chooser.wheel(m.wheel); break;
        case platform::MessageType::DropFile:
            // A file dropped on an open chooser is the choice; a save has no use for one.
            if (!m.path.empty() && chooser.kind() != ChooserKind::SaveObject) {
                path = m.path;
                return true;
            }
            break;
        case platform::MessageType::Close:
        case platform::MessageType::Destroy:
        case platform::MessageType::Quit:
            platform::postMessage(m);  // the main loop ends the program
            action = ChooserAction::Cancel;
            break;
        // Skips the line that sets redraw, so messages the chooser has no use for, such as pointer
        // moves, cost no repaint.
        default: continue;
        }
        redraw = true;
    }
    if (action != ChooserAction::Open)
        return false;
    path = chooser.chosenPath();
    return true;
}

bool screenReady()
{
    // Checked before a chooser is made, since its size comes from dividing the render area by the
    // scale.
    return screen.renderWidth > 0 && screen.renderHeight > 0 && screen.frameBuffer;
}
}  // namespace

bool runFileChooser(ChooserKind kind, std::string& path)
{
    if (platform::dialogsAreScripted())
        return platform::takeScriptedDialogAnswer(path);
    if (!screenReady())
        return false;
    FileChooser chooser = reopenChooser(kind, coveredWidth(), coveredHeight());
    const bool chosen = runChooserLoop(chooser, path);
    // Done after a cancelled choice as well, so the next chooser of this kind opens in the folder
    // where the user stopped looking.
    rememberChooser(chooser);
    return chosen;
}

bool runSaveChooser(std::string& folder, std::string& name, std::string& path)
{
    if (platform::dialogsAreScripted())
        return platform::takeScriptedDialogAnswer(path);
    if (!screenReady())
        return false;
    FileChooser chooser(ChooserKind::SaveObject, folder, coveredWidth(), coveredHeight(), 0, name);
    // Text input is on for the length of the loop alone, as the name field needs it. The loop
    // leaves by returning, so the call that turns it off follows for a choice and a cancel alike.
    platform::setTextInput(true);
    const bool chosen = runChooserLoop(chooser, path);
    platform::setTextInput(false);
    // Both strings are written back even when the user cancels, so a caller that passes them again
    // resumes with the same folder and name. With a scripted answer they stay as they were.
    folder = chooser.folder();
    name = chooser.nameField().text();
    return chosen;
}

namespace {
// The question's box in the middle of the render area, as wide as its longer line.
void showQuestion(const std::string& question, const std::string& keys)
{
    const int w = coveredWidth(), h = coveredHeight(), s = screen.scale;
    if (w > 0 && h > 0) {
        const int textWidth = int(std::max(question.size(), keys.size())) * glyphWidth;
        const int boxW = std::min(w, textWidth + 4 * FileChooser::margin);
        const int boxH = std::min(h, 2 * FileChooser::rowHeight + 4 * FileChooser::margin);
        // The box is cut to the covered area when that is small, and the text is then fitted to
        // the box: the question keeps its end behind "...", while the line of keys is clipped at
        // the right.
        const int chars = std::max(0, (boxW - 2 * FileChooser::margin) / glyphWidth);
        std::vector<uint32_t> box(size_t(boxW) * size_t(boxH), promptColour);
        fillRect(box.data(), boxW, boxW, boxH, 0, 0, boxW, 1, ruleColour);
        fillRect(box.data(), boxW, boxW, boxH, 0, boxH - 1, boxW, 1, ruleColour);
        const int x = 2 * FileChooser::margin, y = 2 * FileChooser::margin;
        drawString(box.data(), boxW, boxW, boxH, x, y, fitTail(question, chars - 2), titleColour, chars);
        drawString(box.data(), boxW, boxW, boxH, x, y + FileChooser::rowHeight, keys, textColour, chars);
        platform::presentScaledPixels(box.data(), boxW, boxH, boxW, (screen.renderWidth - boxW * s) / 2,
                                      screen.renderTop + (screen.renderHeight - boxH * s) / 2, s);
    }
}
}  // namespace

// True means replace. The box is drawn once and again after a size change, as other messages leave
// it as it is. Every ending except Enter or Y answers keep, including the window being closed.
bool askToReplace(const std::string& name)
{
    const std::string question = "Replace " + name + "?";
    const std::string keys = "Enter or Y: replace   Escape or N: keep";
    showQuestion(question, keys);
    for (;;) {
        platform::Message m;
        if (!platform::peekMessage() || !platform::takeMessage(m)) {
            // Without this test the wait below would last for ever when no further input can come;
            // the answer is then to keep the file.
            if (!platform::inputCanArrive())
                return false;
            platform::waitForMessage(-1);
            continue;
        }
        switch (m.type) {
        case platform::MessageType::KeyDown:
            if (m.key == platform::VK_RETURN || m.key == 'Y')
                return true;
            if (m.key == platform::VK_ESCAPE || m.key == 'N')
                return false;
            break;
        case platform::MessageType::Resize:
            // The new layout is all background: the box again.
            followClientSize(m.x, m.y);
            showQuestion(question, keys);
            break;
        case platform::MessageType::Close:
        case platform::MessageType::Destroy:
        case platform::MessageType::Quit:
            platform::postMessage(m);  // the main loop ends the program
            return false;
        default: break;
        }
    }
}
