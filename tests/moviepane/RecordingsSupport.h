/*
 * Gives each test a fresh pane over its own temporary folder, and drives it without waiting for
 * timers. Files are written first and their creation times entered in a map that the pane reads
 * through an injected source. ListFolder then lists the folder, and Tick runs one rescan at once,
 * which picks up later changes on disk. Loads, alerts and row insertions are recorded through
 * callbacks, so a test can clear or note them and look only at what a later step caused.
 */
#pragma once
// A pane over a real temporary folder, with creation times injected, alerts and loads
// counted, and the list's row insertions counted as rebuilds.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "moviepane/MovieFolderItem.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Beep.h"
#include "platform/FileTimes.h"
#include "platform/ListBox.h"
#include "tests/common/MovieClips.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

class RecordingsFolder : public ::testing::Test {
protected:
    using path = std::filesystem::path;

    void SetUp() override {
        // The source is set for the whole program and captures this fixture, so TearDown must
        // clear it before the members go. A file without an entry in the map has no creation time.
        platform::SetFileCreationTimeSource(
            [this](const path& f) -> std::optional<platform::DateTime> {
                const auto found = created.find(f);
                if (found == created.end()) return std::nullopt;
                return found->second;
            });
        platform::SetBeepSource([this] { ++beeps; });
        pane.MovieLoaded.Set([this](const path& f) { loaded.push_back(f); });
        QObject::connect(pane.MovieList->model(), &QAbstractItemModel::rowsInserted,
                         [this] { ++inserts; });
    }
    void TearDown() override {
        platform::SetFileCreationTimeSource({});
        platform::SetBeepSource({});
    }

    std::string Path(const char* name) const { return (folder.Path() / name).string(); }
    // A real movie made by ffmpeg, created at the given time and written an hour ago.
    path Movie(const char* name, platform::DateTime at) {
        const path file = folder.Path() / name;
        // copy_file throws if the name is already taken, so each name can be made only once per
        // test.
        std::filesystem::copy_file(testsupport::ClipFile(testsupport::Clip::TenSecondMp4), file);
        created[file] = at;
        testsupport::WrittenAnHourAgo(file);
        return file;
    }
    // A file written an hour ago, long enough for a writer to have finished with it.
    path Write(const char* name, const std::string& bytes) {
        const path file = folder.Path() / name;
        // The temporary stream closes at the end of this statement. The bytes are thus on file
        // before the time is set back; a later flush would make the file look freshly written.
        std::ofstream(file, std::ios::binary) << bytes;
        testsupport::WrittenAnHourAgo(file);
        return file;
    }
    // Unlike Write, leaves the modification time at the present, as a recorder still at work
    // would.
    void Append(const path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
    }
    void ListFolder() {
        pane.Recordings->Folder = folder.Path();
        pane.ShowFolderList = true;
        pane.Recordings->FolderRefresh.SetRunMode(platform::Timer::Mode::Multiple);
        pane.RefreshFiles();
    }
    void Tick() { pane.Recordings->FolderRefresh.RunAction(); }
    void ShowPane() {
        pane.show();
        pane.activateWindow();
        // A failed assertion leaves only this helper, which is why it must return void.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    }
    void PressRow(int row) {
        const QRect cell = pane.MovieList->visualItemRect(pane.MovieList->item(row));
        userinput::Click(pane.MovieList->viewport(), cell.center());
    }
    std::vector<std::string> Tags() const {
        std::vector<std::string> tags;
        for (int r = 0; r < pane.MovieList->RowCount(); ++r)
            tags.push_back(pane.MovieList->RowTagAt(r).ToString());
        return tags;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int r = 0; r < pane.MovieList->RowCount(); ++r)
            rows.push_back(pane.MovieList->CellTextAt(r).toStdString());
        return rows;
    }
    // The item still belongs to MovieFiles, so the reference is good only while the file stays
    // listed. An unlisted file throws, which ends the test instead of handing out a null.
    MovieFolderItem& Item(const path& file) {
        for (const auto& item : pane.Recordings->MovieFiles)
            if (item->Path() == file) return *item;
        throw std::runtime_error("no item for " + file.string());
    }

    const platform::DateTime t0{2026, 6, 12, 20, 0, 0};
    testsupport::TempFolder folder;
    std::map<path, platform::DateTime> created;
    int beeps = 0;
    int inserts = 0;
    std::vector<path> loaded;
    // Declared last and so destroyed first, while the folder, the map and the records that its
    // callbacks use still exist.
    UIMoviePlayer pane;
};
