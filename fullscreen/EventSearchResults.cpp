// The cue search's result rows: every change of the field's text searches the opener's event
// list again and rebuilds the rows, and the popup grows or shrinks upward to fit them.
#include <QLineEdit>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fullscreen/EventSearch.h"
#include "fullscreen/EventSearchText.h"
#include "moviepane/CueSearchOpener.h"
#include "platform/Anchors.h"
#include "platform/Errors.h"
#include "platform/ListBox.h"
#include "show/LogEventList.h"

namespace {

constexpr std::int64_t kCueList = 1;
constexpr std::size_t kRowHeight = 20;
// The first row and the cancel row.
constexpr std::size_t kFixedRowsHeight = 40;
// Ten rows: the popup stops growing at eight hits.
constexpr std::size_t kMostRowsHeight = 200;
// The field and the margins around the list.
constexpr int kChromeHeight = 30;
constexpr int kCancelTag = -1;
const QString kReadingText = QStringLiteral("Reading\u2026");

}  // namespace

void EventSearch::FitHeight(std::size_t hitCount) {
    const std::size_t rowsHeight =
        std::min(hitCount * kRowHeight + kFixedRowsHeight, kMostRowsHeight);
    const int target = static_cast<int>(rowsHeight) + kChromeHeight;
    const QRect frame = geometry();
    if (frame.height() == target) return;
    // The bottom edge stays just above the bar where the opener put it.
    platform::Anchors::SetBounds(this, frame.x(), frame.y() + frame.height() - target,
                                 frame.width(), target);
}

void EventSearch::SetEvents(std::shared_ptr<LogEventList> events) {
    events_ = std::move(events);
    if (events_ && events_->Reading) SearchResults->SetCellTextAt(1, kReadingText);
}

void EventSearch::EventsRead() {
    if (!events_ || events_->Reading) return;
    if (CueSearch->text().isEmpty()) {
        SearchResults->SetCellTextAt(1, QStringLiteral("Cancel..."));
    } else {
        CueSearch_TextChanged();
    }
}

bool EventSearch::AddFollowRow() {
    MoviePlayerControls* player = MoviePlayer();
    const bool following = player && player->FollowActiveCue();
    if (following) {
        SearchResults->AddRow(QStringLiteral("Following Console"));
        SearchResults->SetSelectedRowIndex(0);
    } else {
        SearchResults->AddRow(QStringLiteral("Follow Console"));
    }
    return following;
}

void EventSearch::ShowReading() {
    FitHeight(0);
    SearchResults->RemoveAllRows();
    const bool following = AddFollowRow();
    SearchResults->AddRow(kReadingText);
    SearchResults->SetRowTagAt(1, kCancelTag);
    SearchResults->SetSelectedRowIndex(following ? 0 : 1);
}

void EventSearch::CueSearch_TextChanged() {
    if (!events_) return;
    if (events_->Reading) {
        // A search of part of the list would miss firings: the rows wait for the rest.
        ShowReading();
        return;
    }
    const double number = ReadCueNumber(CueSearch->text().toStdString());
    const auto hits = events_->SearchForCueEvents(kCueList, number);
    FitHeight(hits.size());

    SearchResults->RemoveAllRows();
    const bool following = AddFollowRow();
    if (hits.empty()) {
        SearchResults->AddRow(QStringLiteral("Cancel... no cues found."));
        SearchResults->SetRowTagAt(1, kCancelTag);
        SearchResults->SetSelectedRowIndex(following ? 0 : 1);
        return;
    }
    for (const auto& hit : hits) {
        const std::optional<double> movieSeconds =
            hit->EventTime ? events_->MovieSeconds(*hit->EventTime) : std::nullopt;
        if (!movieSeconds) throw platform::NilObjectException("a cue hit without a time");
        const double seconds = *movieSeconds;
        SearchResults->AddRow(
            QString::fromStdString(HitText(hit->Number, *hit->EventTime, seconds)));
        const int row = SearchResults->RowCount() - 1;
        SearchResults->SetRowTagAt(row, seconds);
        if (row == 1) SearchResults->SetSelectedRowIndex(1);
    }
    SearchResults->AddRow(QStringLiteral("Cancel... (Esc)"));
    SearchResults->SetRowTagAt(SearchResults->RowCount() - 1, kCancelTag);
}
