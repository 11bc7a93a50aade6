// The recordings list's file commands (the contextual menu, reveal, rename, the Trash) on real
// files, and the grip that drags the list's width.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "RecordingsSupport.h"
#include "controls/UIIconButton.h"
#include "controls/UIToolbar.h"
#include "media/MovieView.h"
#include "moviepane/MovieSession.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Dialogs.h"
#include "platform/ListBox.h"
#include "platform/Menu.h"
#include "platform/PopUpMenu.h"
#include "platform/Reveal.h"
#include "platform/Trash.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "tests/common/DecodeHolder.h"
#include "tests/common/UserInput.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::shared_ptr<platform::MenuItem> Tagged(const std::string& tag) {
    auto item = std::make_shared<platform::MenuItem>("x");
    item->SetTag(platform::Variant(tag));
    return item;
}

// The pane's recordings with the dialogs, the reveal and the Trash watched. The Trash is the
// real one, in a home folder of its own on the recordings' file system.
class FileCommands : public RecordingsFolder {
protected:
    struct Question {
        std::string text, action, cancel;
    };

    void SetUp() override {
        RecordingsFolder::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) saved_.emplace_back(name, qgetenv(name));
        qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home.Path() / "data").string()));
        platform::Dialogs::Fake fake;
        fake.messageBox = [this](const std::string& text) { messages.push_back(text); };
        fake.askAction = [this](const std::string& text, const std::string& action,
                                const std::string& cancel) {
            questions.push_back({text, action, cancel});
            if (beforeAnswer) beforeAnswer();
            return answer;
        };
        platform::Dialogs::SetFake(fake);
        platform::SetRevealFake([this](const fs::path& file) {
            revealed.push_back(file);
            return revealWorks;
        });
    }
    void TearDown() override {
        platform::Dialogs::SetFake({});
        platform::SetRevealFake({});
        platform::SetTrashFake({});
        platform::SetPopUpMenuFake({});
        for (const auto& [name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), value);
        }
        RecordingsFolder::TearDown();
    }

    fs::path TrashFiles() const { return home.Path() / "data" / "Trash" / "files"; }
    fs::path TrashInfo() const { return home.Path() / "data" / "Trash" / "info"; }

    bool Choose(const std::string& tag) {
        return pane.MovieList->ContextualMenuItemSelected(Tagged(tag));
    }
    // Commits text to a row as the in-place editor does.
    void Commit(int row, const std::string& text) {
        pane.MovieList->SetCellTextAt(row, QString::fromStdString(text));
        pane.MovieList->CellAction(row, 0);
    }
    // Lists the folder with take1 selected and open.
    void ListWithTakeOneOpen() {
        ListFolder();
        pane.OpenMovieFile(take1);
        pane.RefreshList();
        ASSERT_EQ(pane.Recordings->SelectedFile, take1.string());
    }

    testsupport::TempFolder home;
    fs::path take1 = Movie("Take 1.mov", t0.AddSeconds(10));
    fs::path take0 = Movie("Take 0.mov", t0);
    std::vector<std::string> messages;
    std::vector<Question> questions;
    std::function<void()> beforeAnswer;
    bool answer = true;
    std::vector<fs::path> revealed;
    bool revealWorks = true;

private:
    std::vector<std::pair<std::string, QByteArray>> saved_;
};

}  // namespace

TEST_F(FileCommands, EveryContextualClickOffersTheSameFourCommandsAndMovesNothing) {
    const auto growing = Write("Growing.mov", "1");
    created[growing] = t0.AddSeconds(20);
    ListFolder();
    Append(growing, "23");
    Tick();
    ASSERT_TRUE(Item(growing).Recording);
    ShowPane();
    userinput::ClickRow(pane.MovieList, 1);
    ASSERT_EQ(pane.MovieList->SelectedRowIndex(), 1);
    const std::string selected = pane.Recordings->SelectedFile;
    const size_t loads = loaded.size();

    std::vector<std::shared_ptr<platform::MenuItem>> shown;
    platform::SetPopUpMenuFake(
        [&](std::shared_ptr<platform::MenuItem> menu, QPoint, platform::PopUpDone done) {
            shown.push_back(menu);
            done(nullptr);
        });
    auto* viewport = pane.MovieList->viewport();
    auto rowCentre = [&](int row) {
        return pane.MovieList->visualItemRect(pane.MovieList->item(row)).center();
    };
    const struct {
        const char* name;
        QPoint at;
    } kClicks[] = {
        {"the growing recording", rowCentre(0)},
        {"another row", rowCentre(2)},
        {"the empty space below the rows", QPoint(20, viewport->height() - 5)},
    };
    for (const auto& click : kClicks) {
        SCOPED_TRACE(click.name);
        shown.clear();
        userinput::RightClick(viewport, click.at);
        ASSERT_EQ(shown.size(), 1u);
        const auto& menu = *shown[0];
        ASSERT_EQ(menu.Count(), 4);
        const std::pair<const char*, const char*> kItems[] = {{"Rename File", "Rename"},
                                                              {"Reveal In Finder", "Reveal"},
                                                              {"-", ""},
                                                              {"Move to Trash", "Trash"}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(menu.MenuAt(i)->Text(), kItems[i].first);
            EXPECT_EQ(menu.MenuAt(i)->Tag().ToString(), kItems[i].second);
            EXPECT_FALSE(menu.MenuAt(i)->HasCheckMark());
        }
        EXPECT_TRUE(menu.MenuAt(2)->IsSeparator());
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 1);
        EXPECT_EQ(pane.Recordings->SelectedFile, selected);
        EXPECT_EQ(loaded.size(), loads);
        EXPECT_EQ(beeps, 0);
    }
}

TEST_F(FileCommands, AChosenItemAnswersTrueOnlyForASuccessfulReveal) {
    ListWithTakeOneOpen();
    const struct {
        const char* name;
        std::shared_ptr<platform::MenuItem> item;
        std::string selected;
        bool revealWorks;
        bool result;
        std::vector<fs::path> revealed;
    } kCases[] = {
        {"no item", nullptr, take1.string(), true, false, {}},
        {"an unknown tag", Tagged("Open"), take1.string(), true, false, {}},
        {"an empty tag", Tagged(""), take1.string(), true, false, {}},
        {"reveal in any case of letters", Tagged("rEVEAL"), take1.string(), true, true, {take1}},
        {"a reveal that fails", Tagged("Reveal"), take1.string(), false, false, {take1}},
        {"reveal of a movie not listed", Tagged("Reveal"), Path("elsewhere.mov"), true, false, {}},
        {"reveal with nothing selected", Tagged("Reveal"), "", true, false, {}},
        {"rename", Tagged("Rename"), take1.string(), true, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        revealed.clear();
        revealWorks = c.revealWorks;
        pane.Recordings->SelectedFile = c.selected;
        EXPECT_EQ(pane.MovieList->ContextualMenuItemSelected(c.item), c.result);
        EXPECT_EQ(revealed, c.revealed);
        if (pane.MovieList->IsEditing()) {
            userinput::Key(pane.MovieList->findChild<QLineEdit*>(), Qt::Key_Escape);
        }
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(questions.empty());
    // A chosen menu item reaches the handler, which sees the menu's own item.
    platform::SetPopUpMenuFake([](std::shared_ptr<platform::MenuItem> menu, QPoint,
                                  platform::PopUpDone done) { done(menu->MenuAt(1)); });
    revealed.clear();
    pane.Recordings->SelectedFile = take0.string();
    ShowPane();
    // The click is on row 0: its file, not SelectedFile's, is revealed.
    userinput::RightClick(pane.MovieList->viewport(), QPoint(5, 5));
    EXPECT_EQ(revealed, std::vector<fs::path>{take1});
    EXPECT_EQ(pane.Recordings->SelectedFile, take0.string());
}

TEST_F(FileCommands, WithoutASelectedRowOnlyTheCommandsOnSelectedFileAct) {
    ListWithTakeOneOpen();
    ShowPane();
    pane.MovieList->SetSelectedRowIndex(-1);
    ASSERT_EQ(pane.Recordings->SelectedFile, take1.string());

    userinput::Click(pane.GoToFileButton, QPoint(11, 12));
    EXPECT_TRUE(revealed.empty());
    EXPECT_FALSE(Choose("Rename"));
    EXPECT_FALSE(pane.MovieList->IsEditing());
    EXPECT_TRUE(Choose("Reveal"));
    EXPECT_EQ(revealed, std::vector<fs::path>{take1});
    answer = false;
    EXPECT_FALSE(Choose("Trash"));
    ASSERT_EQ(questions.size(), 1u);

    // The button reveals the selected row's file, whatever SelectedFile says.
    revealed.clear();
    userinput::ClickRow(pane.MovieList, 1);
    ASSERT_EQ(pane.MovieList->SelectedRowIndex(), 1);
    pane.Recordings->SelectedFile = Path("elsewhere.mov");
    userinput::Click(pane.GoToFileButton, QPoint(11, 12));
    EXPECT_EQ(revealed, std::vector<fs::path>{take0});
    EXPECT_FALSE(pane.GoToFileButton->Value());

    // A SelectedFile that is not listed: nothing, and no message.
    revealed.clear();
    EXPECT_FALSE(Choose("Reveal"));
    EXPECT_FALSE(Choose("Trash"));
    EXPECT_TRUE(revealed.empty());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fs::exists(take0));
    EXPECT_TRUE(fs::exists(take1));
}

TEST_F(FileCommands, ARenameKeepsTheTextWholeAndNeverReplacesAnotherFile) {
    const auto other = Write("Other.mov", "other bytes");
    created[other] = t0.AddSeconds(-10);
    const auto upper = Write("Upper.MP4", "upper");
    created[upper] = t0.AddSeconds(-20);
    ListFolder();
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Take 1", "Take 0", "Other", "Upper"}));
    const std::string sentinel = Path("untouched.mov");
    const struct {
        const char* name;
        int row;
        std::string typed;
        const char* renamedTo;  // nullptr: the failure path
    } kCases[] = {
        {"a typed extension is doubled", 0, "Take 2.mov", "Take 2.mov.mov"},
        {"spaces are kept", 1, " Take 3 ", " Take 3 .mov"},
        {"the extension keeps its letter case", 3, "Shot", "Shot.MP4"},
        {"an empty name gives the bare extension", 2, "", ".mov"},
        {"back from the bare extension", 2, "Other", "Other.mov"},
        {"a name that is taken", 0, "Other", nullptr},
        {"a separator", 0, "a/b", nullptr},
        {"a NUL", 0, std::string("a\0b", 3), nullptr},
        {"a parent folder", 0, "../Take 9", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string before = pane.MovieList->RowTagAt(c.row).ToString();
        const std::string oldText = pane.MovieList->CellTextAt(c.row).toStdString();
        pane.Recordings->SelectedFile = sentinel;
        beeps = 0;
        messages.clear();
        Commit(c.row, c.typed);
        const std::string tag = pane.MovieList->RowTagAt(c.row).ToString();
        if (c.renamedTo) {
            const fs::path now = folder.Path() / c.renamedTo;
            EXPECT_TRUE(fs::exists(now));
            EXPECT_FALSE(fs::exists(before));
            EXPECT_EQ(tag, now.string());
            // Not the open movie's row: SelectedFile stays.
            EXPECT_EQ(pane.Recordings->SelectedFile, sentinel);
            EXPECT_EQ(pane.MovieList->CellTextAt(c.row).toStdString(), c.typed);
            EXPECT_EQ(beeps, 0);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(fs::exists(before));
            EXPECT_EQ(tag, before);
            EXPECT_EQ(pane.Recordings->SelectedFile, sentinel);
            EXPECT_EQ(pane.MovieList->CellTextAt(c.row).toStdString(), oldText);
            EXPECT_EQ(beeps, 1);
            EXPECT_EQ(messages, std::vector<std::string>{"Sorry, renaming file failed!"});
        }
    }
    EXPECT_EQ(Read(other), "other bytes");
    EXPECT_FALSE(fs::exists(folder.Path() / "a"));
    // Nothing but the renamed files: no copies left behind, nothing outside the folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path())) ++files;
    EXPECT_EQ(files, 4u);
    EXPECT_FALSE(fs::exists(folder.Path().parent_path() / "Take 9.mov"));
}

TEST_F(FileCommands, AnUnchangedNameSucceedsWithoutTouchingTheFile) {
    ListFolder();
    const auto written = fs::last_write_time(take1);
    pane.Recordings->SelectedFile.clear();
    Commit(0, "Take 1");
    EXPECT_EQ(pane.MovieList->RowTagAt(0).ToString(), take1.string());
    EXPECT_TRUE(pane.Recordings->SelectedFile.empty());
    EXPECT_EQ(fs::last_write_time(take1), written);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileCommands, RenamingTheOpenMovieMovesItsFileAndAnnouncesIt) {
    ListWithTakeOneOpen();
    const size_t loads = loaded.size();
    const int built = inserts;
    Commit(0, "Act One");
    const fs::path renamed = Path("Act One.mov");
    EXPECT_EQ(pane.File, renamed);
    ASSERT_EQ(loaded.size(), loads + 1);
    EXPECT_EQ(loaded.back(), renamed);
    // The rescan finds the item under its new name: no rebuild, nothing reopened.
    Tick();
    Tick();
    EXPECT_EQ(inserts, built);
    EXPECT_EQ(loaded.size(), loads + 1);
    EXPECT_EQ(Tags(), (std::vector<std::string>{renamed.string(), take0.string()}));
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);

    // Another row's rename leaves the open movie alone.
    Commit(1, "Warm-up");
    EXPECT_EQ(pane.File, renamed);
    EXPECT_EQ(loaded.size(), loads + 1);
}

TEST_F(FileCommands, TheMenusRenameOpensTheEditorAndItsCommitRenames) {
    ListWithTakeOneOpen();
    ShowPane();
    EXPECT_FALSE(Choose("Rename"));
    ASSERT_TRUE(pane.MovieList->IsEditing());
    auto* editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Take 1"));
    ASSERT_TRUE(userinput::TypeInto(editor, QStringLiteral("Finale")));
    userinput::Key(editor, Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Path("Finale.mov")); }, 5000));
    EXPECT_FALSE(fs::exists(take1));
    EXPECT_EQ(pane.Recordings->SelectedFile, Path("Finale.mov"));
    EXPECT_EQ(pane.MovieList->CellTextAt(0), QStringLiteral("Finale"));
}

// A take renamed the moment it opened, before its decode thread reached the file: the open
// follows the rename, and the take plays under its new name.
TEST_F(FileCommands, ATakeRenamedAsItOpensOpensUnderItsNewName) {
    testsupport::DecodeHolder held(platform::DecodeStep::Open, 1);
    ListWithTakeOneOpen();
    ShowPane();
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 1; },
                                     testsupport::kPromptFactMs, "the decode thread at its open"));
    EXPECT_FALSE(Choose("Rename"));
    auto* editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, QStringLiteral("Finale")));
    userinput::Key(editor, Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Path("Finale.mov")); },
                                     testsupport::kPromptFactMs, "the file renamed"));
    held.LetGo();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return std::isfinite(pane.Playback->Duration()) || pane.Playback->HasFailed(); },
        testsupport::kSlowFactMs, "the renamed take's length"));
    EXPECT_FALSE(pane.Playback->HasFailed());
    EXPECT_EQ(pane.Recordings->SelectedFile, Path("Finale.mov"));
    EXPECT_EQ(pane.File, Path("Finale.mov"));
    EXPECT_EQ(beeps, 0);
}

// The same where the open failed for the old name before the pane heard of the rename (made on
// the disk a moment before it is told): the pane loads the take again by its new name.
TEST_F(FileCommands, AnOpenThatFailedForTheOldNameAsTheRenameCameOpensTheNewOne) {
    testsupport::DecodeHolder held(platform::DecodeStep::Open, 1);
    ListWithTakeOneOpen();
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Waiting() == 1; },
                                     testsupport::kPromptFactMs, "the decode thread at its open"));
    const fs::path renamed = Path("Finale.mov");
    fs::rename(take1, renamed);
    held.LetGo();
    // Without a turn of the loop, so its failure waits there as the pane is told.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (held.Arrived(platform::DecodeStep::Close) == 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(held.Arrived(platform::DecodeStep::Close), 1) << "the open by the old name ended";
    pane.FollowRename(take1, renamed);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return std::isfinite(pane.Playback->Duration()) || pane.Playback->HasFailed(); },
        testsupport::kSlowFactMs, "the renamed take's length"));
    EXPECT_FALSE(pane.Playback->HasFailed());
    EXPECT_EQ(pane.Recordings->SelectedFile, renamed.string());
    EXPECT_EQ(pane.File, renamed);
    EXPECT_EQ(beeps, 0);
}

TEST_F(FileCommands, ACommitAfterTheFileLeftTheListDoesNothing) {
    ListFolder();
    ShowPane();
    userinput::ClickRow(pane.MovieList, 0);
    ASSERT_EQ(pane.MovieList->SelectedRowIndex(), 0);
    pane.MovieList->EditCellAt(0, 0);
    ASSERT_TRUE(pane.MovieList->IsEditing());
    fs::remove(take1);
    Tick();
    ASSERT_EQ(pane.Recordings->MovieFiles.size(), 1u);
    auto* editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, QStringLiteral("Ghost")));
    userinput::Key(editor, Qt::Key_Return);
    // The list rebuilds once the editor closes, without the gone file.
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane.MovieList->RowCount() == 1; }, 5000));
    EXPECT_FALSE(fs::exists(Path("Ghost.mov")));
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileCommands, TheTrashAsksFirstAndCancelChangesNothing) {
    ListWithTakeOneOpen();
    answer = false;
    EXPECT_FALSE(Choose("Trash"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Are you sure you want to trash the file \"Take 1.mov\"");
    EXPECT_EQ(questions[0].action, "Move To Trash");
    EXPECT_EQ(questions[0].cancel, "Cancel");
    EXPECT_TRUE(fs::exists(take1));
    EXPECT_FALSE(fs::exists(TrashFiles()));
    EXPECT_EQ(pane.Recordings->SelectedFile, take1.string());
    EXPECT_EQ(Tags(), (std::vector<std::string>{take1.string(), take0.string()}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileCommands, ConfirmedTheFileGoesToTheDesktopsTrashAndTheRescanMovesOn) {
    ListWithTakeOneOpen();
    const std::string bytes = Read(take1);
    const size_t loads = loaded.size();
    EXPECT_FALSE(Choose("Trash"));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(fs::exists(take1));
    EXPECT_TRUE(Read(TrashFiles() / "Take 1.mov") == bytes);
    // The desktop puts it back from the info file's path, written plain or escaped.
    const std::string info = Read(TrashInfo() / "Take 1.mov.trashinfo");
    const QString original = QString::fromStdString(take1.string());
    EXPECT_TRUE(info.find("Path=" + original.toStdString() + "\n") != std::string::npos ||
                info.find("Path=" + QUrl::toPercentEncoding(original, "/").toStdString() + "\n") !=
                    std::string::npos)
        << info;
    EXPECT_FALSE(fs::exists(fs::current_path() / "files"));

    // Nothing follows at once: the open movie plays on and its row stays.
    EXPECT_EQ(pane.File, take1);
    EXPECT_EQ(pane.Recordings->SelectedFile, take1.string());
    EXPECT_EQ(pane.MovieList->RowCount(), 2);
    EXPECT_EQ(loaded.size(), loads);
    // The next rescan drops the row and opens the newest that remains.
    Tick();
    EXPECT_EQ(Tags(), std::vector<std::string>{take0.string()});
    ASSERT_EQ(loaded.size(), loads + 1);
    EXPECT_EQ(loaded.back(), take0);

    // A second file of the same name takes a free name; the first stays as it was.
    const auto again = Movie("Take 1.mov", t0.AddSeconds(30));
    std::ofstream(again, std::ios::binary | std::ios::app) << "second";
    Tick();
    pane.Recordings->SelectedFile = again.string();
    EXPECT_FALSE(Choose("Trash"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Read(TrashFiles() / "Take 1.mov") == bytes);
    size_t trashed = 0;
    bool secondFound = false;
    for (const auto& entry : fs::directory_iterator(TrashFiles())) {
        ++trashed;
        if (entry.path().filename() != "Take 1.mov")
            secondFound = Read(entry.path()) == bytes + "second";
    }
    EXPECT_EQ(trashed, 2u);
    EXPECT_TRUE(secondFound);

    // The last one gone: the rescan opens nothing.
    pane.Recordings->SelectedFile = take0.string();
    pane.File = take0;
    Choose("Trash");
    const size_t before = loaded.size();
    Tick();
    EXPECT_EQ(pane.MovieList->RowCount(), 0);
    EXPECT_EQ(loaded.size(), before);
}

TEST_F(FileCommands, AFailedMoveToTheTrashSaysWhyAndLeavesTheFile) {
    ListWithTakeOneOpen();
    // The file vanished while the question was open.
    beforeAnswer = [&] { fs::rename(take1, Path("aside")); };
    Choose("Trash");
    beforeAnswer = nullptr;
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Unable to move file to trash.\n\nNo such file or directory"});
    EXPECT_TRUE(fs::exists(Path("aside")));
    fs::rename(Path("aside"), take1);

    // A Trash that cannot be made: a plain file where its folder should be.
    messages.clear();
    fs::remove_all(home.Path() / "data" / "Trash");
    std::ofstream(home.Path() / "data" / "Trash") << "not a folder";
    Choose("Trash");
    EXPECT_EQ(messages,
              std::vector<std::string>{"Unable to move file to trash.\n\nNot a directory"});
    EXPECT_TRUE(fs::exists(take1));
    EXPECT_FALSE(fs::exists(fs::current_path() / "files" / "Take 1.mov"));

    // A failure without a reason gives the short text alone.
    messages.clear();
    platform::SetTrashFake([](const fs::path&, std::string& reason) {
        reason.clear();
        return false;
    });
    Choose("Trash");
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to move file to trash."});
    platform::SetTrashFake([](const fs::path&, std::string& reason) {
        reason = "Input/output error";
        return false;
    });
    messages.clear();
    Choose("Trash");
    EXPECT_EQ(messages,
              std::vector<std::string>{"Unable to move file to trash.\n\nInput/output error"});
    EXPECT_TRUE(fs::exists(take1));
    EXPECT_EQ(pane.MovieList->RowCount(), 2);
}

namespace {

// The commands by right click with the real dialogs: a modal the choice opens runs its own loop
// while the menu goes away.
class FileCommandsByPointer : public FileCommands {
protected:
    void SetUp() override {
        FileCommands::SetUp();
        platform::Dialogs::SetFake({});
        ListWithTakeOneOpen();
        ShowPane();
    }
    QPoint RowCentre(int row) const {
        return pane.MovieList->visualItemRect(pane.MovieList->item(row)).center();
    }
    int RowOf(const fs::path& file) const {
        const auto tags = Tags();
        return static_cast<int>(std::find(tags.begin(), tags.end(), file.string()) - tags.begin());
    }
    // Selects a row, right-clicks it, clicks the menu's item and answers each modal that shows,
    // in turn, by its button; returns once the last modal has gone. The boxes' texts are kept.
    void Command(int row, const QString& item, std::vector<QString> buttons) {
        userinput::Click(pane.MovieList->viewport(), RowCentre(row));
        ASSERT_EQ(pane.MovieList->SelectedRowIndex(), row);
        AnswerModals(std::move(buttons));
        userinput::RightClick(pane.MovieList->viewport(), RowCentre(row));
        ASSERT_TRUE(userinput::ChooseFromPopup(item));
        WaitForAnswers();
    }
    void AnswerModals(std::vector<QString> buttons) {
        boxTexts.clear();
        answered = 0;
        expectedAnswers = buttons.size();
        AnswerNextModal(std::make_shared<std::vector<QString>>(std::move(buttons)));
    }
    void AnswerNextModal(std::shared_ptr<std::vector<QString>> buttons) {
        if (buttons->empty()) return;
        userinput::WhenModalShows([this, buttons](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                boxTexts.push_back(box->text().toStdString());
            const QString button = buttons->front();
            buttons->erase(buttons->begin());
            // The next box may open from this one's answer.
            AnswerNextModal(buttons);
            EXPECT_TRUE(userinput::ClickButton(modal, button)) << button.toStdString();
            ++answered;
        });
    }
    void WaitForAnswers() {
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return answered == expectedAnswers && !QApplication::activeModalWidget() &&
                   !QApplication::activePopupWidget();
        }));
        ASSERT_TRUE(testsupport::RunQueuedWork());
    }
    // The list still answers the pointer: a click selects a row, a right click shows the menu
    // and Escape dismisses it.
    void ExpectListStillAnswers() {
        const int last = pane.MovieList->RowCount() - 1;
        userinput::Click(pane.MovieList->viewport(), RowCentre(last));
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), last);
        userinput::RightClick(pane.MovieList->viewport(), RowCentre(0));
        QMenu* menu = userinput::OpenPopup();
        ASSERT_NE(menu, nullptr);
        userinput::Key(menu, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::WaitFor([] { return !QApplication::activePopupWidget(); }));
        ASSERT_TRUE(testsupport::RunQueuedWork());
    }

    std::vector<std::string> boxTexts;
    size_t answered = 0;
    size_t expectedAnswers = 0;
};

}  // namespace

TEST_F(FileCommandsByPointer, MoveToTrashWithEitherAnswerLeavesTheListWorking) {
    const std::string question = "Are you sure you want to trash the file \"Take 1.mov\"";
    Command(RowOf(take1), "Move to Trash", {"Cancel"});
    EXPECT_EQ(boxTexts, std::vector<std::string>{question});
    EXPECT_TRUE(fs::exists(take1));
    ExpectListStillAnswers();

    Command(RowOf(take1), "Move to Trash", {"Move To Trash"});
    EXPECT_EQ(boxTexts, std::vector<std::string>{question});
    EXPECT_FALSE(fs::exists(take1));
    EXPECT_TRUE(fs::exists(TrashFiles() / "Take 1.mov"));
    Tick();
    EXPECT_EQ(Tags(), std::vector<std::string>{take0.string()});
    ExpectListStillAnswers();

    // A move that fails says so in a second box, opened from the first one's answer.
    platform::SetTrashFake([](const fs::path&, std::string& reason) {
        reason = "Input/output error";
        return false;
    });
    Command(RowOf(take0), "Move to Trash", {"Move To Trash", "OK"});
    EXPECT_EQ(boxTexts,
              (std::vector<std::string>{"Are you sure you want to trash the file \"Take 0.mov\"",
                                        "Unable to move file to trash.\n\nInput/output error"}));
    EXPECT_TRUE(fs::exists(take0));
    ExpectListStillAnswers();
}

TEST_F(FileCommandsByPointer, RevealAndRenameWithEachAnswerLeaveTheListWorking) {
    // Reveal, found and not found: no box either way.
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works);
        revealWorks = works;
        revealed.clear();
        Command(RowOf(take0), "Reveal In Finder", {});
        EXPECT_EQ(revealed, std::vector<fs::path>{take0});
        ExpectListStillAnswers();
    }

    // Rename opens the editor in place; Escape keeps the name.
    Command(RowOf(take1), "Rename File", {});
    ASSERT_TRUE(pane.MovieList->IsEditing());
    auto* editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    userinput::Key(editor, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !pane.MovieList->IsEditing(); }));
    EXPECT_TRUE(fs::exists(take1));
    ExpectListStillAnswers();

    // A name that is taken: the failure box, answered, and the file stays.
    Command(RowOf(take1), "Rename File", {});
    editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    AnswerModals({"OK"});
    ASSERT_TRUE(userinput::TypeInto(editor, "Take 0"));
    userinput::Key(editor, Qt::Key_Return);
    WaitForAnswers();
    EXPECT_EQ(boxTexts, std::vector<std::string>{"Sorry, renaming file failed!"});
    EXPECT_TRUE(fs::exists(take1));
    ExpectListStillAnswers();

    // A free name renames the file.
    Command(RowOf(take1), "Rename File", {});
    editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, "Finale"));
    userinput::Key(editor, Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Path("Finale.mov")); }));
    EXPECT_FALSE(fs::exists(take1));
    ExpectListStillAnswers();
}

// A link in a dropped folder is no row, though it points at the newest take of another folder:
// nothing the list does can reach that take. A dropped folder that is itself a link lists its
// files, and a rename through it renames the file there, its own.
TEST_F(FileCommandsByPointer, ALinkInAFolderIsNotListedAndAFolderThatIsALinkListsItsFiles) {
    testsupport::TempFolder rec;
    const fs::path take = rec.Path() / "2026-06-12 21-00-00.mov";
    fs::copy_file(testsupport::ClipFile(testsupport::Clip::TenSecondMp4), take);
    testsupport::WrittenAnHourAgo(take);
    const fs::path link = Path("link.mov");
    fs::create_symlink(take, link);
    for (const fs::path& newest : {take, link}) created[newest] = t0.AddSeconds(3600);

    ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(folder.Path())}));
    EXPECT_EQ(Tags(), (std::vector<std::string>{take1.string(), take0.string()}));
    EXPECT_EQ(pane.File, take1);
    Command(RowOf(take1), "Rename File", {});
    auto* editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, "via-link"));
    userinput::Key(editor, Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Path("via-link.mov")); },
                                     testsupport::kSlowFactMs, "the listed file renamed"));
    EXPECT_TRUE(fs::exists(take));
    EXPECT_EQ(fs::read_symlink(link), take);
    Command(RowOf(take0), "Reveal In Finder", {});
    EXPECT_EQ(revealed, std::vector<fs::path>{take0});

    testsupport::TempFolder links;
    const fs::path linked = links.Path() / "rec";
    fs::create_directory_symlink(rec.Path(), linked);
    ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(linked)}));
    const fs::path listed = linked / take.filename();
    EXPECT_EQ(Tags(), std::vector<std::string>{listed.string()});
    EXPECT_EQ(pane.File, listed);
    Command(0, "Rename File", {});
    editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, "Act One"));
    userinput::Key(editor, Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(rec.Path() / "Act One.mov"); },
                                     testsupport::kSlowFactMs, "the take renamed in its folder"));
    EXPECT_EQ(Tags(), std::vector<std::string>{(linked / "Act One.mov").string()});
    EXPECT_EQ(pane.File, linked / "Act One.mov");
}

namespace {

// The pane laid out for its list at the design size, with the grip's geometry at hand.
class ListSplitter : public RecordingsFolder {
protected:
    void SetUp() override {
        RecordingsFolder::SetUp();
        Movie("a.mov", t0);
        ListFolder();
        ShowPane();
        ASSERT_EQ(pane.size(), QSize(638, 250));
        ASSERT_EQ(pane.MovieList->width(), 168);
    }
    QPoint GripCentre() const { return pane.ListDragger->mapToGlobal(QPoint(8, 12)); }
    void Press() {
        pointer = GripCentre();
        userinput::Press(pane.ListDragger, QPoint(8, 12));
    }
    void MoveBy(int dx) {
        pointer += QPoint(dx, 0);
        userinput::MoveTo(pane.ListDragger, pane.ListDragger->mapFromGlobal(pointer));
    }
    void Release() {
        userinput::Release(pane.ListDragger, pane.ListDragger->mapFromGlobal(pointer));
    }
    // The list, the toolbar with its grip, the movie view and the bar fit edge to edge.
    void ExpectEdgeToEdge() {
        const int w = pane.MovieList->width();
        EXPECT_EQ(pane.FolderToolbar->width(), w);
        EXPECT_EQ(pane.ListDragger->x(), w - 16);
        EXPECT_EQ(pane.Playback->x(), pane.MovieList->x() + w);
        EXPECT_EQ(pane.Playback->width(), std::max(0, pane.width() - w - 4));
        EXPECT_EQ(pane.Controller->x(), pane.Playback->x());
        EXPECT_EQ(pane.Controller->width(), pane.Playback->width());
        EXPECT_GE(pane.Playback->width(), 0);
        EXPECT_GE(pane.Controller->width(), 0);
    }

    QPoint pointer;
};

}  // namespace

TEST_F(ListSplitter, TheGripDrawsThreeCentredLinesAndShowsTheResizeArrow) {
    EXPECT_EQ(pane.ListDragger->cursor().shape(), Qt::SizeHorCursor);
    const struct {
        int width, height;
        std::vector<int> lines;
        int top, length;
    } kSizes[] = {
        {16, 24, {5, 8, 11}, 6, 9},
        {32, 48, {13, 16, 19}, 14, 17},
        {40, 30, {17, 20, 23}, 8, 11},
    };
    for (const auto& size : kSizes) {
        SCOPED_TRACE(size.width);
        platform::Anchors::SetSize(pane.ListDragger, size.width, size.height);
        QImage image(size.width, size.height, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter g(&image);
            pane.ListDragger->Paint(g);
        }
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const bool line =
                    std::find(size.lines.begin(), size.lines.end(), x) != size.lines.end() &&
                    y >= size.top && y < size.top + size.length;
                ASSERT_EQ(image.pixel(x, y), line ? 0xFFCCCCCCu : 0u) << x << "," << y;
            }
        }
    }
}

TEST_F(ListSplitter, ASlowDragLeftStopsAt64AndAFastOneKeepsTheLastWidth) {
    Press();
    for (int i = 0; i < 120; ++i) MoveBy(-1);
    EXPECT_EQ(pane.MovieList->width(), 64);
    ExpectEdgeToEdge();
    // Back out and leave in one jump past the limit: the last width stays.
    for (int i = 0; i < 120; ++i) MoveBy(1);
    Release();
    EXPECT_EQ(pane.MovieList->width(), 168);
    Press();
    MoveBy(-90);
    EXPECT_EQ(pane.MovieList->width(), 78);
    MoveBy(-20);
    EXPECT_EQ(pane.MovieList->width(), 78);
    ExpectEdgeToEdge();
    Release();
}

TEST_F(ListSplitter, ADragRightNarrowsTheMovieToNothingAndNoFurther) {
    const QRect timeline = pane.Timeline->geometry();
    Press();
    MoveBy(100);
    EXPECT_EQ(pane.MovieList->width(), 268);
    EXPECT_EQ(pane.Playback->width(), 638 - 268 - 4);
    ExpectEdgeToEdge();
    MoveBy(1000);
    EXPECT_EQ(pane.MovieList->width(), 634);
    EXPECT_EQ(pane.Playback->width(), 0);
    ExpectEdgeToEdge();
    MoveBy(50);
    EXPECT_EQ(pane.MovieList->width(), 634);
    ExpectEdgeToEdge();
    // Back from the end, the grip follows once the pointer is over it again.
    MoveBy(-700);
    EXPECT_EQ(pane.MovieList->width(), 618);
    MoveBy(-400);
    EXPECT_EQ(pane.MovieList->width(), 218);
    ExpectEdgeToEdge();
    EXPECT_EQ(pane.Timeline->geometry(), timeline);

    // The release changes nothing; the width outlives a trip through single-file mode.
    const QRect list = pane.MovieList->geometry();
    const QRect movie = pane.Playback->geometry();
    Release();
    EXPECT_EQ(pane.MovieList->geometry(), list);
    EXPECT_EQ(pane.Playback->geometry(), movie);
    pane.ShowFolderList = false;
    pane.RefreshFiles();
    EXPECT_EQ(pane.Playback->x(), 2);
    pane.ShowFolderList = true;
    pane.RefreshFiles();
    EXPECT_EQ(pane.MovieList->width(), 218);
    ExpectEdgeToEdge();
}

namespace {

// The commands act on the row under the pointer at the right click, with the open movie left as
// it is unless that row is the open movie's.
class FileCommandsOnPointedRow : public FileCommandsByPointer {
protected:
    // Right-clicks a row (no click before) and checks, while the menu is up, that the row is
    // drawn selected and SelectedFile still names the open movie; then chooses the item and
    // answers the modals.
    void RightCommand(int row, const QString& item, std::vector<QString> buttons) {
        AnswerModals(std::move(buttons));
        userinput::RightClick(pane.MovieList->viewport(), RowCentre(row));
        ASSERT_NE(userinput::OpenPopup(), nullptr);
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), row);
        const QImage drawn = pane.MovieList->viewport()->grab().toImage();
        const QRgb pixel = drawn.pixel(2, RowCentre(row).y()) & 0xFFFFFF;
        EXPECT_TRUE(pixel == 0xD09811 || pixel == 0x555555) << std::hex << pixel;
        EXPECT_EQ(pane.Recordings->SelectedFile, open.string());
        ASSERT_TRUE(userinput::ChooseFromPopup(item));
        WaitForAnswers();
    }
    // The open movie's row is selected again, and the pane still shows that movie.
    void ExpectOpenMovieKept() {
        EXPECT_EQ(pane.Recordings->SelectedFile, open.string());
        EXPECT_EQ(pane.File, open);
        EXPECT_EQ(loaded.size(), loadedBefore);
        ASSERT_LT(RowOf(open), pane.MovieList->RowCount());
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), RowOf(open));
    }
    void SetUp() override {
        FileCommandsByPointer::SetUp();
        open = take1;
        loadedBefore = loaded.size();
    }
    fs::path open;
    size_t loadedBefore = 0;
};

}  // namespace

TEST_F(FileCommandsOnPointedRow, RevealShowsThePointedRowsFile) {
    RightCommand(RowOf(take0), "Reveal In Finder", {});
    EXPECT_EQ(revealed, std::vector<fs::path>{take0});
    ExpectOpenMovieKept();
    RightCommand(RowOf(take1), "Reveal In Finder", {});
    EXPECT_EQ(revealed, (std::vector<fs::path>{take0, take1}));
    ExpectOpenMovieKept();
}

TEST_F(FileCommandsOnPointedRow, BelowTheRowsTheCommandsActOnTheOpenMovie) {
    const QRect last = pane.MovieList->visualItemRect(pane.MovieList->item(1));
    const QPoint below(last.center().x(), last.bottom() + 30);
    ASSERT_LT(below.y(), pane.MovieList->viewport()->height());
    AnswerModals({});
    userinput::RightClick(pane.MovieList->viewport(), below);
    ASSERT_NE(userinput::OpenPopup(), nullptr);
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), RowOf(open));
    ASSERT_TRUE(userinput::ChooseFromPopup("Reveal In Finder"));
    WaitForAnswers();
    EXPECT_EQ(revealed, std::vector<fs::path>{open});
    ExpectOpenMovieKept();
}

TEST_F(FileCommandsOnPointedRow, MoveToTrashAsksForAndTrashesThePointedRowsFile) {
    // Another row than the open one: it goes, the open movie stays open and selected.
    RightCommand(RowOf(take0), "Move to Trash", {"Move To Trash"});
    EXPECT_EQ(boxTexts,
              std::vector<std::string>{"Are you sure you want to trash the file \"Take 0.mov\""});
    EXPECT_FALSE(fs::exists(take0));
    EXPECT_TRUE(fs::exists(TrashFiles() / "Take 0.mov"));
    EXPECT_TRUE(fs::exists(take1));
    EXPECT_FALSE(fs::exists(TrashFiles() / "Take 1.mov"));
    Tick();
    EXPECT_EQ(Tags(), std::vector<std::string>{take1.string()});
    ExpectOpenMovieKept();

    // The open movie's own row: that file is the one asked about and trashed.
    RightCommand(RowOf(take1), "Move to Trash", {"Move To Trash"});
    EXPECT_EQ(boxTexts,
              std::vector<std::string>{"Are you sure you want to trash the file \"Take 1.mov\""});
    EXPECT_FALSE(fs::exists(take1));
    EXPECT_TRUE(fs::exists(TrashFiles() / "Take 1.mov"));
}

TEST_F(FileCommandsOnPointedRow, RenameEditsThePointedRowAndMovesOnlyItsTag) {
    // Another row: its file and tag move; the open movie keeps its name, row and selection.
    RightCommand(RowOf(take0), "Rename File", {});
    ASSERT_TRUE(pane.MovieList->IsEditing());
    auto* editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, "Interval"));
    userinput::Key(editor, Qt::Key_Return);
    const fs::path interval = Path("Interval.mov");
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(interval); })) << "the rename";
    EXPECT_FALSE(fs::exists(take0));
    EXPECT_TRUE(fs::exists(take1));
    EXPECT_EQ(Tags(), (std::vector<std::string>{take1.string(), interval.string()}));
    ExpectOpenMovieKept();

    // The open movie's row: SelectedFile and the pane's file follow the new name.
    RightCommand(RowOf(take1), "Rename File", {});
    editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(userinput::TypeInto(editor, "Act One"));
    userinput::Key(editor, Qt::Key_Return);
    const fs::path actOne = Path("Act One.mov");
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(actOne); })) << "the rename";
    EXPECT_EQ(pane.Recordings->SelectedFile, actOne.string());
    EXPECT_EQ(pane.File, actOne);
    EXPECT_EQ(Tags(), (std::vector<std::string>{actOne.string(), interval.string()}));
}

// A second pane lists the same folder through a link and has the renamed file open; told of the
// rename as the window tells it, it follows: its file, its row, its selection and its session,
// with the movie on show left as it is, and its rescan then opens nothing else.
TEST_F(FileCommands, APaneListingTheFolderThroughALinkFollowsARename) {
    ListWithTakeOneOpen();
    testsupport::TempFolder links;
    const fs::path linked = links.Path() / "linked";
    fs::create_directory_symlink(folder.Path(), linked);
    UIMoviePlayer other;
    std::vector<fs::path> otherLoaded;
    other.MovieLoaded.Set([&](const fs::path& file) { otherLoaded.push_back(file); });
    other.Recordings->Folder = linked;
    other.ShowFolderList = true;
    other.RefreshFiles();
    other.OpenMovieFile(linked / "Take 1.mov");
    other.RefreshList();
    const QString shown = other.Playback->CurrentMovie().Path();
    std::vector<std::pair<fs::path, fs::path>> told;
    pane.RecordingRenamed.Set([&](const fs::path& old, const fs::path& renamed) {
        told.emplace_back(old, renamed);
        other.FollowRename(old, renamed);
    });

    Commit(0, "Act One");
    EXPECT_EQ(told, (std::vector<std::pair<fs::path, fs::path>>{{take1, Path("Act One.mov")}}));
    const fs::path followed = linked / "Act One.mov";
    EXPECT_EQ(other.File, followed);
    EXPECT_EQ(otherLoaded.back(), followed);
    EXPECT_EQ(other.Recordings->SelectedFile, followed.string());
    EXPECT_EQ(other.MovieList->RowTagAt(other.MovieList->SelectedRowIndex()).ToString(),
              followed.string());
    EXPECT_EQ(other.MovieList->CellTextAt(other.MovieList->SelectedRowIndex()),
              QStringLiteral("Act One"));
    ASSERT_TRUE(other.Session());
    EXPECT_EQ(other.Session()->File(), followed);
    EXPECT_EQ(other.Playback->CurrentMovie().Path(), shown);
    const std::size_t loads = otherLoaded.size();
    other.Recordings->FolderRefresh.RunAction();
    other.Recordings->FolderRefresh.RunAction();
    EXPECT_EQ(otherLoaded.size(), loads);
    EXPECT_EQ(other.File, followed);

    // Another file's rename moves its row and leaves the open movie alone.
    Commit(1, "Warm-up");
    EXPECT_EQ(other.File, followed);
    EXPECT_EQ(otherLoaded.size(), loads);
    std::set<std::string> tags;
    for (int r = 0; r < other.MovieList->RowCount(); ++r)
        tags.insert(other.MovieList->RowTagAt(r).ToString());
    EXPECT_EQ(tags, (std::set<std::string>{followed.string(), (linked / "Warm-up.mov").string()}));
}
