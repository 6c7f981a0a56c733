// The file chooser (listing, filters, keyboard, mouse, drawing), the object
// file's format by its first bytes, and the start-up file through the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "sources/file_dialogs.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;
using platform::VK_BACK;
using platform::VK_DOWN;
using platform::VK_END;
using platform::VK_ESCAPE;
using platform::VK_HOME;
using platform::VK_NEXT;
using platform::VK_PRIOR;
using platform::VK_RETURN;
using platform::VK_TAB;
using platform::VK_UP;

namespace {
// Flattens the listing into plain strings, in the chooser's own order, so one comparison checks
// which entries are there and how they are sorted. A folder gets a trailing slash, which tells a
// folder "alpha" from a file of that name and shows ".." as "../".
std::vector<std::string> names(const FileChooser& c)
{
    std::vector<std::string> n;
    for (const ChooserEntry& e : c.entries())
        n.push_back(e.folder ? e.name + "/" : e.name);
    return n;
}

using Names = std::vector<std::string>;

// Gives each test a small folder of known content on the real disk. Many tests below count rows by
// hand, so adding or renaming an entry in SetUp shifts their indices. With the first filter the
// object chooser lists ../ at 0, alpha at 1, Beta at 2, a.3ds at 3, b.3DS at 4 and c.asc at 5.
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = support::testFolder("quenmara_");
        // Whatever an interrupted run left behind would appear in the listings and break the exact
        // counts, so the folder is emptied before it is filled.
        fs::remove_all(folder);
        // The folders come first because alpha/inner.3ds below can't be created until alpha
        // exists. This also creates the test folder itself, as their parent.
        for (const char* d : {"Beta", "alpha", ".hidden"})
            fs::create_directories(folder / d);
        // Both 3DS spellings test the filter's case handling, and the two dot names must stay out
        // of the listings. Each stream is a temporary, so its file is written and closed before
        // the next one starts.
        for (const char* f : {"b.3DS", "a.3ds", "c.asc", "d.raw", "notes.txt", ".secret.3ds", "alpha/inner.3ds"})
            std::ofstream(folder / f) << "x";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Row r's centre in chooser coordinates.
    static int rowY(int r) { return FileChooser::listTop + r * FileChooser::rowHeight + FileChooser::rowHeight / 2; }

    fs::path folder;
};
}  // namespace

TEST_F(ChooserTest, FoldersFirstThenTheFilterMatchesIgnoringCase)
{
    // Without an extension, a file is a mesh file when its first bytes say so.
    std::ofstream(folder / "cube") << "ply\nformat ascii 1.0\n";
    // A file with neither an extension nor mesh bytes, which therefore appears under "All files"
    // but not under the mesh filter, unlike cube above.
    std::ofstream(folder / "README") << "just words\n";
    std::ofstream(folder / "mesh.OBJ") << "x";
    FileChooser c(ChooserKind::ObjectFile, folder.string(), 400, 300);
    EXPECT_EQ(c.folder(), folder.string());
    EXPECT_EQ(c.filterIndex(), 0);  // "All mesh files"
    // Sorting ignores case as well: in plain byte order 'B' (66) would put Beta before alpha (97).
    // The dot names are left out, and so are d.raw, notes.txt and README.
    EXPECT_EQ(names(c), (Names{"../", "alpha/", "Beta/", "a.3ds", "b.3DS", "c.asc", "cube", "mesh.OBJ"}));
    // Tab steps through the filters and relists: 0 all mesh files, 1 3ds, 2 asc, 3 all files, then
    // round to 0 again. Folders stay in the list whatever the filter.
    c.keyDown(VK_TAB, 0);
    EXPECT_EQ(names(c), (Names{"../", "alpha/", "Beta/", "a.3ds", "b.3DS"}));
    c.keyDown(VK_TAB, 0);
    EXPECT_EQ(names(c), (Names{"../", "alpha/", "Beta/", "c.asc"}));
    c.keyDown(VK_TAB, 0);
    EXPECT_EQ(names(c), (Names{"../", "alpha/", "Beta/", "a.3ds", "b.3DS", "c.asc", "cube", "d.raw", "mesh.OBJ",
                               "notes.txt", "README"}));
    c.keyDown(VK_TAB, 0);
    EXPECT_EQ(c.filterIndex(), 0);

    FileChooser raw(ChooserKind::RawTexture, folder.string(), 400, 300);
    EXPECT_EQ(names(raw), (Names{"../", "alpha/", "Beta/", "d.raw"}));
    raw.keyDown(VK_TAB, 0);
    // The same eleven entries as the object chooser's "All files" list: "..", two folders and
    // eight files.
    EXPECT_EQ(raw.entries().size(), 11u);
    raw.keyDown(VK_TAB, 0);
    // This kind has two filters, so the second Tab already wraps round.
    EXPECT_EQ(raw.filterIndex(), 0);
}

TEST_F(ChooserTest, AllMeshFilesListsEveryExtensionWeOpen)
{
    // The extensions are compared exactly as stored: lower case and without the dot.
    const std::vector<std::string>& all = meshFileExtensions();
    for (const char* e : {"3ds", "asc", "obj", "stl", "ply", "off", "gltf", "glb", "dae", "fbx", "blend"})
        EXPECT_NE(std::find(all.begin(), all.end(), e), all.end()) << e;
    // RAW is our texture's extension; XML names far more than meshes.
    for (const char* e : {"raw", "xml", "txt", "png"})
        EXPECT_EQ(std::find(all.begin(), all.end(), e), all.end()) << e;
    // Ascending order with no regard to groups, so a new extension has to go in at its
    // alphabetical place.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

TEST_F(ChooserTest, EachKindReopensWithItsOwnFolderAndFilter)
{
    // The two kinds are changed in different ways, one by folder and filter, the other by filter
    // alone. If they shared one memory, the textures remembered last would overwrite the objects'
    // folder and the checks on objectsAgain would fail.
    FileChooser objects(ChooserKind::ObjectFile, folder.string(), 400, 300);
    objects.keyDown(VK_DOWN, 0);  // alpha/
    objects.keyDown(VK_RETURN, 0);
    objects.keyDown(VK_TAB, 0);  // "3ds objects (*.3ds)"
    rememberChooser(objects);
    FileChooser textures(ChooserKind::RawTexture, folder.string(), 400, 300);
    textures.keyDown(VK_TAB, 0);  // "All files (*.*)"
    rememberChooser(textures);

    const FileChooser objectsAgain = reopenChooser(ChooserKind::ObjectFile, 400, 300);
    EXPECT_EQ(objectsAgain.folder(), (folder / "alpha").string());
    EXPECT_EQ(objectsAgain.filterIndex(), 1);
    // The reopened chooser must also have listed the remembered folder through the remembered
    // filter, not just stored the two values.
    EXPECT_EQ(names(objectsAgain), (Names{"../", "inner.3ds"}));
    const FileChooser texturesAgain = reopenChooser(ChooserKind::RawTexture, 400, 300);
    EXPECT_EQ(texturesAgain.folder(), folder.string());
    EXPECT_EQ(texturesAgain.filterIndex(), 1);
}

TEST_F(ChooserTest, KeyboardMovesOpensAndCancels)
{
    FileChooser c(ChooserKind::ObjectFile, folder.string(), 400, 300);
    // Up on the first row stays there; the selection doesn't wrap to the end. Down on the last
    // row, 5, is held in the same way below.
    c.keyDown(VK_UP, 0);
    EXPECT_EQ(c.selected(), 0);
    c.keyDown(VK_END, 0);
    EXPECT_EQ(c.selected(), 5);
    c.keyDown(VK_DOWN, 0);
    EXPECT_EQ(c.selected(), 5);
    c.keyDown(VK_HOME, 0);
    c.keyDown(VK_DOWN, 0);
    c.keyDown(VK_DOWN, 0);
    c.keyDown(VK_DOWN, 0);
    // Home and three Downs give row 3, past "..", alpha and Beta, which is a.3ds. Enter on a file
    // returns Open, and the caller then reads chosenPath().
    ASSERT_EQ(c.keyDown(VK_RETURN, 0), ChooserAction::Open);
    EXPECT_EQ(c.chosenPath(), (folder / "a.3ds").string());
    EXPECT_EQ(c.keyDown(VK_ESCAPE, 0), ChooserAction::Cancel);
}

TEST_F(ChooserTest, EnterOpensFoldersAndBackspaceComesBack)
{
    FileChooser c(ChooserKind::ObjectFile, folder.string(), 400, 300);
    c.keyDown(VK_DOWN, 0);  // alpha/
    // Entering a folder is handled inside the chooser, so the caller sees None and keeps it open.
    EXPECT_EQ(c.keyDown(VK_RETURN, 0), ChooserAction::None);
    EXPECT_EQ(c.folder(), (folder / "alpha").string());
    EXPECT_EQ(names(c), (Names{"../", "inner.3ds"}));
    c.keyDown(VK_BACK, 0);
    EXPECT_EQ(c.folder(), folder.string());
    EXPECT_EQ(c.entries()[size_t(c.selected())].name, "alpha");  // the folder left stays selected

    // After Backspace the selection is on alpha, so Home is needed to reach ".." before Enter.
    c.keyDown(VK_HOME, 0);  // ".." also goes up
    c.keyDown(VK_RETURN, 0);
    EXPECT_EQ(c.folder(), folder.parent_path().string());

    // The root has no parent, so it must not offer "..", and Backspace there must leave the folder
    // alone. The test for an empty list comes first because entries()[0] may not be read when
    // there are no entries.
    FileChooser root(ChooserKind::ObjectFile, "/", 400, 300);
    EXPECT_NE(root.entries().empty() ? "" : root.entries()[0].name, "..");
    root.keyDown(VK_BACK, 0);
    EXPECT_EQ(root.folder(), "/");
}

TEST_F(ChooserTest, TypingJumpsToTheFirstNameWithThoseLetters)
{
    FileChooser c(ChooserKind::ObjectFile, folder.string(), 400, 300);
    // The second argument is the time in milliseconds. Beta (row 2) comes before b.3DS (row 4), so
    // "b" alone finds the folder.
    c.keyDown('B', 1000);
    EXPECT_EQ(c.entries()[size_t(c.selected())].name, "Beta");
    // 0xBE is the virtual key code of the full stop. It comes 200 ms after the B, so the prefix
    // grows to "b.", which Beta no longer matches.
    c.keyDown(0xBE, 1200);  // "b." within the second
    EXPECT_EQ(c.entries()[size_t(c.selected())].name, "b.3DS");
    // 1800 ms have passed since the last key. Had the old prefix been kept, "b.a" would match
    // nothing and the selection would stay on b.3DS.
    c.keyDown('A', 3000);  // a fresh prefix after a pause
    EXPECT_EQ(c.entries()[size_t(c.selected())].name, "alpha");
    // Only 200 ms later, so the prefix is now "az", which no entry begins with.
    c.keyDown('Z', 3200);  // no name: the selection stays
    EXPECT_EQ(c.entries()[size_t(c.selected())].name, "alpha");
}

TEST_F(ChooserTest, PagesAndScrollingKeepTheSelectionVisible)
{
    // Forty names of equal length, m100 to m139, enough to fill several pages.
    for (int i = 0; i < 40; ++i)
        std::ofstream(folder / ("m" + std::to_string(100 + i) + ".3ds")) << "x";
    FileChooser c(ChooserKind::ObjectFile, folder.string(), 400, 300, 1);  // "3ds objects (*.3ds)"
    const int rows = c.visibleRows();
    ASSERT_EQ(rows, (300 - FileChooser::listTop - FileChooser::footerHeight) / FileChooser::rowHeight);
    // "..", alpha and Beta, then a.3ds and b.3DS, then the forty new files: 3 + 2 + 40 = 45.
    ASSERT_EQ(c.entries().size(), 45u);
    // A page is one row less than what is visible, so one row of the old page remains in view.
    // From row 0 this lands on the last visible row without scrolling.
    c.keyDown(VK_NEXT, 0);
    EXPECT_EQ(c.selected(), rows - 1);
    c.keyDown(VK_NEXT, 0);
    EXPECT_EQ(c.selected(), 2 * (rows - 1));
    // The list scrolls just far enough to bring the selection onto the bottom row.
    EXPECT_EQ(c.top(), c.selected() - rows + 1);
    c.keyDown(VK_PRIOR, 0);
    EXPECT_EQ(c.selected(), rows - 1);
    c.keyDown(VK_END, 0);
    EXPECT_EQ(c.top(), 45 - rows);
    // One step of the wheel is three rows, and a positive value goes towards the start.
    c.wheel(1);
    EXPECT_EQ(c.top(), 45 - rows - 3);
    // Thirty steps would be 90 rows in a list of 45, so top has to stop at 0. The loop below does
    // the same at the other end, where the last page must stay full instead of running into blank
    // rows.
    for (int i = 0; i < 30; ++i)
        c.wheel(1);
    EXPECT_EQ(c.top(), 0);
    for (int i = 0; i < 30; ++i)
        c.wheel(-1);
    EXPECT_EQ(c.top(), 45 - rows);
}

TEST_F(ChooserTest, ClickSelectsAndDoubleClickOpens)
{
    FileChooser c(ChooserKind::ObjectFile, folder.string(), 400, 300);
    // A double click needs two clicks on the same row within a short time; the third argument is
    // the click's time in milliseconds.
    EXPECT_EQ(c.leftDown(50, rowY(3), 1000), ChooserAction::None);
    EXPECT_EQ(c.selected(), 3);
    EXPECT_EQ(c.leftDown(50, rowY(4), 1100), ChooserAction::None);  // another row: no double click
    EXPECT_EQ(c.selected(), 4);
    // 600 ms after the click at 1100 is too late to open, but this click counts as the first of a
    // new pair, so the one at 1900, 200 ms later, opens the file.
    EXPECT_EQ(c.leftDown(50, rowY(4), 1700), ChooserAction::None);  // too slow
    ASSERT_EQ(c.leftDown(50, rowY(4), 1900), ChooserAction::Open);
    EXPECT_EQ(c.chosenPath(), (folder / "b.3DS").string());

    c.leftDown(50, rowY(1), 5000);  // a double click on a folder enters it
    c.leftDown(50, rowY(1), 5100);
    EXPECT_EQ(c.folder(), (folder / "alpha").string());

    // alpha lists two rows, ".." and inner.3ds, so row 7 is blank and the click must not select an
    // index past the end.
    c.leftDown(50, rowY(7), 6000);  // below the last entry
    EXPECT_EQ(c.selected(), 0);
    // Five pixels into the type line near the foot. A click there moves to the next filter, as Tab
    // does.
    c.leftDown(50, 300 - FileChooser::margin - 2 * FileChooser::rowHeight + 5, 7000);  // the type line
    EXPECT_EQ(c.filterIndex(), 1);
}

TEST_F(ChooserTest, DrawingMarksTheSelectedRowOnly)
{
    const int w = 200, h = 160;
    FileChooser c(ChooserKind::ObjectFile, folder.string(), w, h);
    c.keyDown(VK_DOWN, 0);
    c.keyDown(VK_DOWN, 0);
    // The eight extra pixels after the image keep their fill value unless draw writes past w * h.
    std::vector<uint32_t> pixels(size_t(w) * h + 8, 0x12345678u);
    c.draw(pixels.data(), w);
    const auto at = [&](int x, int y) { return pixels[size_t(y) * w + size_t(x)]; };
    const int x = FileChooser::margin - 1;  // left of any glyph
    const uint32_t background = at(0, 0);
    // Comparing the two conditions checks both directions at once: row 2 must differ from the
    // background, and the other visible rows must not.
    for (int r = 0; r < c.visibleRows(); ++r)
        EXPECT_EQ(at(x, FileChooser::listTop + r * FileChooser::rowHeight) != background, r == 2) << "row " << r;
    for (size_t i = size_t(w) * h; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], 0x12345678u) << "wrote past the buffer";

    // Too small for a list: still drawn inside the buffer.
    FileChooser tiny(ChooserKind::RawTexture, folder.string(), 9, 5);
    // 9 by 5 is 45 pixels, smaller than the margins and rows need, so the guard starts at index
    // 45.
    std::vector<uint32_t> small(9 * 5 + 8, 0x12345678u);
    tiny.draw(small.data(), 9);
    for (size_t i = 45; i < small.size(); ++i)
        EXPECT_EQ(small[i], 0x12345678u);
}

TEST_F(ChooserTest, ScriptedBackendAnswersWithoutShowing)
{
    // The answer source stands in for the user: true accepts the path it filled in. It is shared
    // by the whole program, so it is taken away below, after which the chooser reports a cancel.
    headless::setDialogAnswerSource([](std::string& p) {
        p = "/some/answer.3ds";
        return true;
    });
    std::string path;
    EXPECT_TRUE(runFileChooser(ChooserKind::ObjectFile, path));
    EXPECT_EQ(path, "/some/answer.3ds");
    headless::setDialogAnswerSource(nullptr);
    EXPECT_FALSE(runFileChooser(ChooserKind::RawTexture, path));
}

// ---- The save chooser ----

TEST_F(ChooserTest, SaveNameFieldTypesEditsAndSavesUnderTheName)
{
    std::ofstream(folder / "old.obj") << "x";
    // The arguments after the size are the filter index and the proposed name. The name field
    // starts with the keys and its cursor at the end, here after ten characters.
    FileChooser c(ChooserKind::SaveObject, folder.string(), 400, 300, 0, "teapot.3ds");
    // Folders, then the files of formats we write.
    EXPECT_EQ(names(c), (Names{"../", "alpha/", "Beta/", "a.3ds", "b.3DS", "c.asc", "old.obj"}));
    ASSERT_TRUE(c.nameFocused());
    EXPECT_EQ(c.nameField().text(), "teapot.3ds");
    EXPECT_EQ(c.nameField().cursor(), 10u);
    // Letters are text here, not jumps in the list.
    EXPECT_EQ(c.keyDown('B', 0), ChooserAction::None);
    // A key press by itself adds no text; characters arrive through textInput. Had B been typed as
    // well, the three Backspaces would leave "teapot.3" and the result would be "teapot.3obj".
    EXPECT_EQ(c.selected(), 0);
    for (int i = 0; i < 3; ++i)
        c.keyDown(VK_BACK, 0);
    c.textInput("obj");
    EXPECT_EQ(c.nameField().text(), "teapot.obj");
    c.keyDown(VK_HOME, 0);
    // This makes "my teapot.obj" with the cursor at 3. Right moves it past the t, and Delete then
    // takes the e.
    c.textInput("my\x01 ");  // a control character is dropped
    c.keyDown(platform::VK_RIGHT, 0);
    c.keyDown(platform::VK_DELETE, 0);
    EXPECT_EQ(c.nameField().text(), "my tapot.obj");
    // The name is 12 bytes long, so four steps left put the cursor at 8, just before ".obj".
    c.keyDown(VK_END, 0);
    c.keyDown(platform::VK_LEFT, 0);
    c.keyDown(platform::VK_LEFT, 0);
    c.keyDown(platform::VK_LEFT, 0);
    c.keyDown(platform::VK_LEFT, 0);
    c.textInput("\xC3\xA9");  // one character of two bytes
    // The two bytes moved the cursor from 8 to 10. It counts bytes but moves by characters, so one
    // step goes back to 8; stopping at 9 would let Delete cut the character in half.
    c.keyDown(platform::VK_LEFT, 0);
    EXPECT_EQ(c.nameField().cursor(), 8u) << "over the whole character";
    c.keyDown(platform::VK_DELETE, 0);
    EXPECT_EQ(c.nameField().text(), "my tapot.obj");
    ASSERT_EQ(c.keyDown(VK_RETURN, 0), ChooserAction::Open);
    EXPECT_EQ(c.chosenPath(), (folder / "my tapot.obj").string());
    EXPECT_EQ(c.keyDown(VK_ESCAPE, 0), ChooserAction::Cancel);
}

TEST_F(ChooserTest, SaveRefusesNamesWithoutAFormatAndEntersFoldersByName)
{
    FileChooser c(ChooserKind::SaveObject, folder.string(), 400, 300, 0, "model.fbx");
    // Enter with a name that can't be saved returns None and explains why in statusText(), so the
    // chooser stays open for a correction.
    EXPECT_EQ(c.keyDown(VK_RETURN, 0), ChooserAction::None);
    EXPECT_EQ(c.statusText(), "Unknown extension .fbx: use .3ds .asc .obj .stl .ply .glb or .off");
    c.keyDown(VK_BACK, 0);  // an edit clears the message
    EXPECT_EQ(c.statusText(), "");
    c.keyDown(VK_HOME, 0);
    // After the Backspace, "model.fb" has eight characters. The ninth Delete hits an empty field
    // and must do nothing.
    for (int i = 0; i < 9; ++i)
        c.keyDown(platform::VK_DELETE, 0);
    EXPECT_EQ(c.keyDown(VK_RETURN, 0), ChooserAction::None);
    EXPECT_EQ(c.statusText(), "Type a name for the file");
    // A folder's name goes into it, and the name first proposed comes back.
    c.textInput("alpha");
    EXPECT_EQ(c.keyDown(VK_RETURN, 0), ChooserAction::None);
    EXPECT_EQ(c.folder(), (folder / "alpha").string());
    EXPECT_EQ(c.nameField().text(), "model.fbx");
    // A path of its own is taken as it is.
    FileChooser d(ChooserKind::SaveObject, folder.string(), 400, 300, 0, (folder / "Beta" / "x.STL").string());
    // The proposed name is an absolute path, so it isn't joined to the chooser's folder. The
    // extension is accepted in capitals too.
    ASSERT_EQ(d.keyDown(VK_RETURN, 0), ChooserAction::Open);
    EXPECT_EQ(d.chosenPath(), (folder / "Beta" / "x.STL").string());
}

TEST_F(ChooserTest, SaveListTakesFileNamesOpensFoldersAndGoesUp)
{
    FileChooser c(ChooserKind::SaveObject, folder.string(), 400, 300, 0, "new.obj");
    // Selecting a file copies its name into the field, while the click moves the keys to the list.
    // From here Backspace, Home and Enter act on the list instead of editing the name.
    c.leftDown(50, rowY(4), 1000);  // b.3DS: its name, the list has the keys
    EXPECT_EQ(c.nameField().text(), "b.3DS");
    EXPECT_FALSE(c.nameFocused());
    // From b.3DS at row 4, three Ups pass a.3ds and Beta and reach alpha at row 1.
    c.keyDown(VK_UP, 0);
    c.keyDown(VK_UP, 0);
    c.keyDown(VK_UP, 0);  // alpha/
    EXPECT_EQ(c.keyDown(VK_RETURN, 0), ChooserAction::None);
    EXPECT_EQ(c.folder(), (folder / "alpha").string());
    c.keyDown(VK_BACK, 0);  // in the list: up
    EXPECT_EQ(c.folder(), folder.string());
    c.keyDown(VK_HOME, 0);  // in the list: the first entry
    EXPECT_EQ(c.selected(), 0);
    c.keyDown(VK_DOWN, 0);
    c.keyDown(VK_DOWN, 0);
    c.keyDown(VK_DOWN, 0);  // a.3ds
    ASSERT_EQ(c.keyDown(VK_RETURN, 0), ChooserAction::Open) << "Enter on a file saves over it";
    EXPECT_EQ(c.chosenPath(), (folder / "a.3ds").string());
    // A click on the name row gives the name the keys again; typing does too.
    c.leftDown(50, 300 - FileChooser::nameRowFromBottom + 5, 2000);
    EXPECT_TRUE(c.nameFocused());
    // Down in the name field hands the keys to the list and leaves the name a.3ds as it is. Text
    // typed next returns to the field and is added at its end, giving "a.3dsx".
    c.keyDown(VK_DOWN, 0);
    EXPECT_FALSE(c.nameFocused());
    c.textInput("x");
    EXPECT_TRUE(c.nameFocused());
    EXPECT_EQ(c.nameField().text(), "a.3dsx");
    c.keyDown(VK_TAB, 0);  // "All files"
    EXPECT_EQ(names(c), (Names{"../", "alpha/", "Beta/", "a.3ds", "b.3DS", "c.asc", "d.raw", "notes.txt"}));
}

TEST_F(ChooserTest, SaveChooserDrawsItsNameRowAndCursorInsideTheBuffer)
{
    // A name of 304 characters is far wider than either chooser, so the row has to be cut to fit
    // without writing outside the buffer. The second size leaves no room for the row at all.
    for (const auto& [w, h] : {std::pair{200, 160}, std::pair{9, 5}}) {
        FileChooser c(ChooserKind::SaveObject, folder.string(), w, h, 0, std::string(300, 'n') + ".obj");
        std::vector<uint32_t> pixels(size_t(w) * h + 8, 0x12345678u);
        c.draw(pixels.data(), w);
        for (size_t i = size_t(w) * h; i < pixels.size(); ++i)
            EXPECT_EQ(pixels[i], 0x12345678u) << "wrote past the buffer";
        if (w < 100)
            continue;
        // The focused name row is highlighted; its end and the cursor show.
        const int y = h - FileChooser::nameRowFromBottom;
        EXPECT_NE(pixels[size_t(y + 1) * w + 7], pixels[0]) << "the name row's highlight";
        // Counts white pixels along one line of pixels, eight below the top of the name row.
        int cursorPixels = 0;
        for (int x = 0; x < w; ++x)
            cursorPixels += pixels[size_t(y + 8) * w + size_t(x)] == 0x00FFFFFFu;
        EXPECT_GE(cursorPixels, 1);
    }
}

TEST_F(ChooserTest, ScriptedSaveChooserAndReplaceQuestion)
{
    headless::setDialogAnswerSource([](std::string& p) {
        p = "/some/where.ply";
        return true;
    });
    // Folder, proposed name and result are separate strings; the scripted answer goes into path.
    std::string where = "/folder", name = "x.obj", path;
    EXPECT_TRUE(runSaveChooser(where, name, path));
    EXPECT_EQ(path, "/some/where.ply");
    headless::setDialogAnswerSource(nullptr);
    EXPECT_FALSE(runSaveChooser(where, name, path));

    // The question takes Y, Enter, N and Escape, skipping other messages; with
    // nothing left to come it keeps the file.
    platform::clearMessages();
    // The hook and the message queue are shared by the whole program, so the queue is emptied
    // before this and the hook is taken away again at the end.
    headless::setPumpHook([] {});
    struct Case {
        std::vector<uint16_t> keys;
        bool replace;
    };
    // In the first case A is no answer and is passed over, then Y accepts. The S before N tests
    // the same for a refusal.
    for (const Case& c : {Case{{'A', 'Y'}, true}, Case{{VK_RETURN}, true}, Case{{'S', 'N'}, false},
                          Case{{VK_ESCAPE}, false}}) {
        for (uint16_t k : c.keys) {
            platform::Message m;
            m.type = platform::MessageType::KeyDown;
            m.key = k;
            platform::postMessage(m);
        }
        EXPECT_EQ(askToReplace("x.obj"), c.replace);
        // The question must use up its messages, or a leftover key would answer the next case.
        EXPECT_FALSE(platform::peekMessage());
    }
    // Closing the window during the question counts as a no, but the message must survive so that
    // the program can still end. Taking it back here also leaves the queue empty for the last
    // question.
    platform::Message close;
    close.type = platform::MessageType::Close;
    platform::postMessage(close);
    EXPECT_FALSE(askToReplace("x.obj"));
    platform::Message back;
    ASSERT_TRUE(platform::takeMessage(back));
    EXPECT_EQ(back.type, platform::MessageType::Close) << "put back for the main loop";
    headless::setPumpHook(nullptr);
    EXPECT_FALSE(askToReplace("x.obj"));
}

// ---- The object file ----

TEST_F(ChooserTest, FormatByTheFirstBytesThenByTheExtension)
{
    // A binary STL has an 80-byte header, a four-byte face count and 50 bytes a face. Byte 80 is
    // the count's lowest byte, so 1 means one face and 84 + 50 = 134 bytes, exactly the file's
    // size. That match is what identifies a format with no signature of its own.
    std::string binaryStl(84 + 50, '\0');
    binaryStl[80] = 1;  // one face: 84 + 50 bytes
    struct Case {
        const char* name;
        std::string bytes;
        ObjectFormat format;
        const char* extension;  // FormatScene: the importer's; else the reason of a refusal
    };
    // Several names contradict their content on purpose: x.asc holds 3DS bytes and mesh.3ds holds
    // OBJ text, and the content wins. The first entry passes its length because a plain literal
    // would end at the first zero byte.
    const Case cases[] = {
        {"x.asc", std::string("MM\x06\0\0\0", 6), ObjectFormat::Format3ds, ""},
        {"y.3ds", "Tri-mesh, Vertices: 3", ObjectFormat::FormatAsc, ""},
        {"ambient", "Ambient light color: Red=0.3", ObjectFormat::FormatAsc, ""},
        {"z.3ds", "M", ObjectFormat::Format3ds, ""},  // nothing told by content: the name decides
        {"w.ASC", "words", ObjectFormat::FormatAsc, ""},
        {"cube.dat", "ply\nformat ascii 1.0\n", ObjectFormat::FormatScene, "ply"},
        {"model", binaryStl, ObjectFormat::FormatScene, "stl"},
        {"part.txt", "solid part\n facet normal 0 0 1\n", ObjectFormat::FormatScene, "stl"},
        {"mesh.3ds", "# made by hand\nv 1 2 3\nv 4 5 6\n", ObjectFormat::FormatScene, "obj"},
        {"shape", "# comment\nCOFF\n3 1 0\n", ObjectFormat::FormatScene, "off"},
        {"scene.bin", "glTF\x02\0\0\0", ObjectFormat::FormatScene, "glb"},
        {"scene", " {\"asset\": {\"version\": \"2.0\"}}", ObjectFormat::FormatScene, "gltf"},
        {"doc", "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">", ObjectFormat::FormatScene, "dae"},
        {"rig", "; FBX 7.4.0 project file\n", ObjectFormat::FormatScene, "fbx"},
        {"thing.FBX", "unknown bytes", ObjectFormat::FormatScene, "fbx"},
        {"notes.txt", "just words", ObjectFormat::Unknown, "format not recognised (.txt)"},
        {"plain", "just words", ObjectFormat::Unknown, "format not recognised (no extension)"},
        {"empty.3ds", "", ObjectFormat::Unknown, "empty file"},
    };
    for (const Case& c : cases) {
        // Binary mode keeps line ends as they are, so the size compared below is right on each
        // platform. The temporary stream closes the file before it is read.
        std::ofstream(folder / c.name, std::ios::binary) << c.bytes;
        std::string why;
        const bool read = readObjectFile((folder / c.name).string(), why);
        EXPECT_EQ(read, c.format != ObjectFormat::Unknown) << c.name << ": " << why;
        if (read) {
            EXPECT_EQ(objectFile.format, c.format) << c.name;
            // Empty for the 3DS and ASC formats, which don't go through the scene importer.
            EXPECT_EQ(objectFile.sceneExtension, c.extension) << c.name;
            EXPECT_EQ(objectFile.data.size(), c.bytes.size()) << c.name;
        } else {
            EXPECT_EQ(why, c.extension) << c.name;
        }
    }
    std::string why;
    // A folder can exist at the path and still not be readable as a file, so it gets a reason of
    // its own, different from a missing one.
    EXPECT_FALSE(readObjectFile(folder.string(), why));
    EXPECT_EQ(why, "is a folder");
    EXPECT_FALSE(readObjectFile((folder / "missing").string(), why));
    EXPECT_EQ(why, "file not found");
}

// ---- Through the tool ----

namespace {
using support::quoted;
using support::ToolRun;

// Writes the script to a file, runs the headless program on it at 800x600 and collects its exit
// status, output and errors. The arguments go into the command line as they are, so callers quote
// paths themselves. The script's stream is a temporary and is closed before the program starts.
ToolRun runTool(const std::string& args, const std::string& script)
{
    const std::string base = support::testFileBase("quenmara_objects_");
    std::ofstream(base + ".script") << script;
    return support::runCommand(quoted(QUENMARA_HEADLESS) + " --display 800x600 --script " + quoted(base + ".script") +
                                   " " + args,
                               base + ".out", base + ".err");
}

// Ends in a slash, so a file name can be added directly.
const std::string samples = std::string(QUENMARA_SOURCE_DIR) + "/samples/";
}  // namespace

TEST(ObjectFileTool, LoadsTheFileGivenOnTheCommandLine)
{
    const ToolRun r = runTool(quoted(samples + "heart.3ds"), "stats\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("vertices 76 faces 108 edges 185"), std::string::npos) << r.out;

    // Both objects of the real scene, as its 3DS twin has them.
    const fs::path real = fs::path(QUENMARA_CORPUS_DIR) / "sr_3DS_UUSALKU.ASC";
    // The corpus file may be absent on a machine; this part is then skipped and the test still
    // passes.
    if (fs::exists(real)) {
        const ToolRun a = runTool(quoted(real.string()), "stats\n");
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_NE(a.out.find("vertices 180 faces 324"), std::string::npos) << a.out;
    }
}

TEST(ObjectFileTool, ScriptAnswersTheStartupChooser)
{
    // With no file on the command line the program asks for one at start-up, and the script's
    // first line answers before stats runs. A tetrahedron has 4 faces of 3 sides, each edge shared
    // by two faces: 4 * 3 / 2 = 6 edges.
    const ToolRun chosen = runTool("", "choose " + samples + "tetrahedron.asc\nstats\n");
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("vertices 4 faces 4 edges 6"), std::string::npos) << chosen.out;

    // Cancelling ends the program with success, and the stats line after it prints nothing.
    const ToolRun cancelled = runTool("", "cancel\nstats\n");
    EXPECT_EQ(cancelled.status, 0);
    EXPECT_EQ(cancelled.out, "");
    EXPECT_EQ(cancelled.err, "") << "a cancelled start-up says nothing";
}

TEST(ObjectFileTool, BrokenFileEndsWithTheMessageAndAFailureStatus)
{
    const std::string path = ::testing::TempDir() + "quenmara_broken.3ds";
    // The leading MM marks the file as 3DS, so it passes the format check and fails in the reader.
    // The next four bytes are the chunk length, lowest byte first: 0x20 is 32, while the whole
    // file is 8 bytes long.
    std::ofstream(path, std::ios::binary) << std::string("MM\x20\0\0\0\x3D\x3D", 8);
    const ToolRun r = runTool(quoted(path), "stats\n");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Two messages in this order: the general one, then the path with the exact reason. They go to
    // the error stream, and stats never prints.
    EXPECT_EQ(r.err, "message: Not an 3d object file or read error.\nmessage: " + path +
                         ": damaged 3DS file: its header says 32 bytes, the file has 8 (cut short?)\n");
}
