/*
 * Shows a small popup with a cue field above which a result list moves the movie as its selection
 * changes. Keys from the field and from the list both end in KeyEvent, so the list can be driven
 * while the field keeps the focus. A selection change either goes to the active cue, seeks to the
 * row's tagged position or returns to originalPosition_. On closing, the player and the search
 * button are brought up to date before Closing is raised. The player is held weakly and may be
 * gone at any point, so it is looked up and tested at each use.
 */
#include "fullscreen/EventSearch.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "controls/UIIconButton.h"
#include "moviepane/CueSearchOpener.h"
#include "platform/Anchors.h"
#include "platform/Colour.h"
#include "platform/ConnectionWindowParts.h"
#include "platform/Drawing.h"
#include "platform/Guard.h"
#include "platform/Keyboard.h"
#include "platform/Label.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"

using platform::Anchors;

namespace {

constexpr platform::Colour kBackground{0x0F1924};
constexpr platform::Colour kSelectedRow{0x986C0A};
constexpr platform::Colour kRowText{0xCCCCCC};
constexpr platform::Colour kWhite{0xFFFFFF};
constexpr int kDesignWidth = 200;
constexpr int kDesignHeight = 70;
constexpr int kRowHeight = 20;

// KeyEvent compares these with the first character of the key text, so they have to agree with
// what platform::Keyboard::Key and the list deliver.
constexpr char16_t kEnter = 3;
constexpr char16_t kReturn = 13;
constexpr char16_t kEscape = 27;
constexpr char16_t kUpArrow = 30;
constexpr char16_t kDownArrow = 31;

// Starts from the widget's own palette so that the other roles keep their colours. Both Base and
// Window are set because Qt fills entry fields and lists with the one and plain widgets with the
// other.
void SetColours(QWidget* widget, platform::Colour background, platform::Colour text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, platform::ToQColor(background));
    palette.setColor(QPalette::Window, platform::ToQColor(background));
    palette.setColor(QPalette::Text, platform::ToQColor(text));
    widget->setPalette(palette);
}

}  // namespace

EventSearchWindow* EventSearch::Create(QWidget* parentWindow) {
    return new EventSearch(parentWindow);
}

EventSearch::EventSearch(QWidget* parent) : platform::Popover(parent) {
    setWindowTitle(QStringLiteral("Untitled"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    SetBackgroundColour(kBackground);
    Anchors::SetSize(this, kDesignWidth, kDesignHeight);
    CreateControls();
}

// The list is locked on all sides and takes up any change in size, while the field and its label
// stay at the bottom edge. The design height leaves the list 43 pixels, enough for its two
// starting rows of 20.
void EventSearch::CreateControls() {
    CueSearch = new QLineEdit(this);
    CueSearch->setObjectName(QStringLiteral("CueSearch"));
    Anchors::Place(CueSearch, 34, 46, 164, 22,
                   Anchors::LockLeft | Anchors::LockRight | Anchors::LockBottom);
    CueSearch->setFrame(false);
    CueSearch->setPlaceholderText(QStringLiteral("Number"));
    CueSearch->setFont(platform::SystemFont(platform::kSystemFontSize));
    SetColours(CueSearch, kBackground, kWhite);
    CueSearch->setAutoFillBackground(true);
    // Its key handler sees every key before the field takes it.
    CueSearch->installEventFilter(this);
    connect(CueSearch, &QLineEdit::textChanged, this,
            [this] { platform::Guard([this] { CueSearch_TextChanged(); }); });

    Label1 = new platform::Label(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Anchors::Place(Label1, 6, 44, 38, 20, Anchors::LockLeft | Anchors::LockBottom);
    Label1->SetFont(platform::SystemFont(platform::kSystemFontSize).family(),
                    platform::kSystemFontSize, true);
    Label1->SetTextColour(kWhite);
    Label1->SetText(QStringLiteral("Cue"));
    Label1->setFocusPolicy(Qt::NoFocus);

    SearchResults = new platform::ListBox(this);
    SearchResults->setObjectName(QStringLiteral("SearchResults"));
    Anchors::Place(SearchResults, 1, 1, 198, 43, Anchors::LockAll);
    SearchResults->DefaultRowHeight = kRowHeight;
    SearchResults->setFont(platform::SystemFont(platform::kSystemFontSize));
    SearchResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SearchResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SearchResults->setFrameShape(QFrame::NoFrame);
    SetColours(SearchResults, kBackground, kRowText);
    // This must stay row 0: KeyEvent and SearchResults_SelectionChanged recognise it by its index,
    // not by its text.
    SearchResults->AddRow(QStringLiteral("Follow Console"));
    // Added without a tag, which makes selecting it return to the original position.
    SearchResults->AddRow(QStringLiteral("Cancel..."));
    SearchResults->PaintCellBackground.Set([this](QPainter& g, int row, int column) {
        return SearchResults_PaintCellBackground(g, row, column);
    });
    SearchResults->PaintCellText.Set([this](QPainter& g, int row, int column, int x, int y) {
        return SearchResults_PaintCellText(g, row, column, x, y);
    });
    SearchResults->KeyDown.Set([this](const QString& key) { return SearchResults_KeyDown(key); });
    SearchResults->SelectionChanged.Set([this] { SearchResults_SelectionChanged(); });
    SearchResults->DoublePressed.Set([this] { SearchResults_DoublePressed(); });

    setTabOrder(CueSearch, SearchResults);
    // The field is first in the tab order and holds the keys when the popup opens.
    CueSearch->setFocus();
}

// The pointer does not keep the player alive, so callers have to test it and must not store it.
CueSearchOpener* EventSearch::MoviePlayer() const { return moviePlayer_.lock().get(); }

void EventSearch::SetMoviePlayer(CueSearchOpener* player) {
    moviePlayer_ = player ? player->Weak() : std::weak_ptr<CueSearchOpener>();
}

bool EventSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CueSearch && event->type() == QEvent::KeyPress) {
        const QString key = platform::Keyboard::Key(*static_cast<QKeyEvent*>(event));
        bool taken = false;
        if (!key.isEmpty()) platform::Guard([&] { taken = CueSearch_KeyDown(key); });
        // Returning true keeps the key from the field. Keys that KeyEvent does not take, such as
        // digits, go on and are typed as usual.
        if (taken) return true;
    }
    return platform::Popover::eventFilter(watched, event);
}

bool EventSearch::CueSearch_KeyDown(const QString& key) { return KeyEvent(key); }

bool EventSearch::SearchResults_KeyDown(const QString& key) { return KeyEvent(key); }

// Returns whether the key was used up. The arrow keys count as used even at the ends of the list,
// so they do not reach the field.
bool EventSearch::KeyEvent(const QString& key) {
    if (key.isEmpty()) return false;
    switch (key.at(0).unicode()) {
        case kEnter:
        case kReturn:
            if (MoviePlayerControls* player = MoviePlayer()) {
                // Has to come before Close, because Event_Closing sets the search button from the
                // player's follow state. Row 0 turns following on; another row, or no selection,
                // turns it off.
                player->SetFollowActiveCue(SearchResults->SelectedRowIndex() == 0);
            }
            Close();
            return true;
        case kEscape:
            // Escape gives up the search, so the movie goes back before the window closes.
            RestorePosition();
            Close();
            return true;
        case kUpArrow: {
            const int row = SearchResults->SelectedRowIndex();
            // Stops at row 0; with nothing selected the index is -1 and the key has no effect.
            if (row >= 1) SearchResults->SetSelectedRowIndex(row - 1);
            return true;
        }
        case kDownArrow: {
            const int row = SearchResults->SelectedRowIndex();
            // With nothing selected, -1 + 1 selects row 0. The last row is never passed, and an
            // empty list stays as it is.
            if (row < SearchResults->RowCount() - 1) SearchResults->SetSelectedRowIndex(row + 1);
            return true;
        }
        default:
            return false;
    }
}

bool EventSearch::SearchResults_PaintCellBackground(QPainter& g, int row, int) {
    const bool selected = row == SearchResults->SelectedRowIndex();
    // Fills the clip, not a computed cell rectangle, so it depends on the list clipping the
    // painter to the cell.
    g.fillRect(g.clipBoundingRect(), platform::ToQColor(selected ? kSelectedRow : kBackground));
    return true;
}

bool EventSearch::SearchResults_PaintCellText(QPainter& g, int row, int, int x, int y) {
    g.setPen(platform::ToQColor(kRowText));
    g.drawText(x, y, platform::Isolated(SearchResults->CellTextAt(row)));
    return true;
}

// A negative originalPosition_ means there is nothing to go back to. The result is true only when
// a seek was really made, which SearchResults_SelectionChanged uses to decide whether the timeline
// still has to be moved.
bool EventSearch::RestorePosition() {
    return originalPosition_ >= 0 && controller_ && controller_->SeekTo(originalPosition_);
}

void EventSearch::SearchResults_SelectionChanged() {
    UIMediaPlayerController* bar = controller_;
    CueSearchOpener* player = MoviePlayer();
    if (!bar || !player) return;
    const int row = SearchResults->SelectedRowIndex();
    // A seek goes one way: the movie moves once, the bar follows it and the opener moves its
    // timeline with the bar.
    bool sought = false;
    // The follow row is tested before the tag is read, since it carries none and would otherwise
    // count as a cancel row. It leaves sought false, so the timeline is moved below.
    if (row == 0) {
        player->GoToActiveCue();
    } else if (row < 0) {
        sought = RestorePosition();
    } else {
        const platform::Variant tag = SearchResults->RowTagAt(row);
        // A firing at the recording's very start is a hit like any other: only the cancel
        // rows' -1 and the rows without a tag go back.
        if (tag.IsNumeric() && tag.ToDouble() >= 0) {
            // The tag is not a bar position itself; CueFramePosition converts it first.
            sought = bar->SeekTo(bar->CueFramePosition(tag.ToDouble()));
        } else {
            sought = RestorePosition();
        }
    }
    // Without a seek of ours the playhead still goes where the movie is. The opener's handlers
    // may have run meanwhile; look again.
    if (!sought && controller_ && MoviePlayer()) MoveTimelineToBar(*player, *bar);
}

void EventSearch::MoveTimelineToBar(CueSearchOpener& player, UIMediaPlayerController& bar) {
    // A player without a timeline is allowed; there is then nothing to move.
    if (UITimeline* timeline = player.CueTimeline()) timeline->SetPosition(bar.Position());
}

// The first press has already selected the row, so only closing is left to do.
void EventSearch::SearchResults_DoublePressed() { Close(); }

// The player learns first that the window is closed, then the button is set, and Closing comes
// last so that its handlers see both up to date. Without a player nothing can be followed, so the
// button goes off.
void EventSearch::Event_Closing() {
    if (MoviePlayerControls* player = MoviePlayer()) {
        player->SetSearchWindowOpen(false);
        // After a search the button is lit exactly when the player follows the console.
        if (controller_) controller_->SearchButton->SetValue(player->FollowActiveCue());
    } else if (controller_) {
        controller_->SearchButton->SetValue(false);
    }
    Closing();
}
