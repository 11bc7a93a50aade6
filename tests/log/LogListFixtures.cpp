/*
 * Builds the surroundings the log list tests run in: plain rows in place of the real ones, notices
 * collected instead of shown, a clock the test holds, and lists wired to their log. The scoped
 * helpers register themselves when constructed and unregister when destroyed, so they must outlive
 * the lists that use them. Settle stands in for a turn of the event loop.
 */
#include "tests/log/LogListFixtures.h"

#include <QCoreApplication>

#include "show/CommandLineEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/MacroEvent.h"
#include "tests/common/LogWritten.h"

namespace logtest {

std::shared_ptr<LogRowView> TestRowFactory::Make(std::string kind, int height, UILogList* list) {
    ++made;
    // The width is asked for anew with each row, so a test can give successive rows different
    // widths.
    auto* row = new TestRow(std::move(kind), height, NextTimeStampWidth ? NextTimeStampWidth() : 0);
    row->SetParentList(list);
    return MakeRowHandle(row);
}

std::shared_ptr<LogRowView> TestRowFactory::MakeConsoleRow(CommandLineEvent& event,
                                                           UILogList* list) {
    return Make("console", static_cast<int>(event.Height), list);
}

std::shared_ptr<LogRowView> TestRowFactory::MakeTargetHeaderRow(ContextChangeEvent& event) {
    return Make("header", static_cast<int>(event.Height));
}

std::shared_ptr<LogRowView> TestRowFactory::MakeMacroRow(MacroEvent& event) {
    return Make("macro", static_cast<int>(event.Height));
}

std::shared_ptr<LogRowView> TestRowFactory::MakeConnectionRow(const std::string&, bool, bool) {
    return Make("connection", 16);
}

ScopedTestRows::ScopedTestRows() : factory_(std::make_shared<TestRowFactory>()) {
    LogRowViewFactory::Registered.Set(factory_);
}

// Leaves no factory registered; one that was there before the scope does not come back.
ScopedTestRows::~ScopedTestRows() { LogRowViewFactory::Registered.Clear(); }

ScopedNotices::ScopedNotices() {
    platform::Dialogs::Fake fake;
    // The lambda writes to this object's texts, so the destructor has to remove the fake before
    // they go.
    fake.notice = [this](const std::string&, const std::string& text) { texts.push_back(text); };
    fake.messageBox = [](const std::string&) {};
    platform::Dialogs::SetFake(std::move(fake));
}

ScopedNotices::~ScopedNotices() { platform::Dialogs::SetFake({}); }

LogListTest::LogListTest() {
    platform::Clock::SetNowSource([this] { return now_.UtcNanoseconds(); });
}

LogListTest::~LogListTest() { platform::Clock::SetNowSource(nullptr); }

void Settle(UILogList& list) {
    // The log comes first, so that a redraw its lines post to the list is already queued when the
    // list's events are sent.
    Settle(list.Log());
    QCoreApplication::sendPostedEvents(&list, 0);
    // Lines added sooner after the last redraw than the list redraws for lines wait for its
    // timer; a test's turn ends with them drawn.
    if (list.RefreshPending()) list.RefreshView();
}

void Settle(ShowLog& log) {
    // A failure that does not stop the test, so the caller's own checks still run.
    if (!testsupport::LogWritten(log)) ADD_FAILURE() << "the writer was not done with the log";
}

bool KeptLinesWrittenByTheRetry(ShowLog& log) {
    return testsupport::WaitFor(
        [&] {
            platform::FileWriter::Drain(std::chrono::milliseconds(0));
            return log.KeptLogLines() == 0 && !log.Writes().Failing();
        },
        testsupport::kSlowFactMs, "the writer's own retry of the kept lines",
        [&] { return std::to_string(log.KeptLogLines()) + " lines kept"; });
}

std::unique_ptr<UILogList> LogListTest::MakeList(int width, int height,
                                                 std::shared_ptr<ShowLog> log) {
    if (!log) log = std::make_shared<ShowLog>();
    auto list = std::make_unique<UILogList>(nullptr, log);
    // The log may outlive the list; the QPointer turns null when the list is deleted, and later
    // lines are then ignored.
    log->ShownEntryAdded.Set([shown = QPointer<UILogList>(list.get())] {
        if (shown) shown->RefreshViewSoon();
    });
    list->resize(width, height);
    list->show();
    return list;
}

TestRow* LogListTest::Row(const std::shared_ptr<LogEvent>& event) {
    // The cast is unchecked, so it holds only for rows made by TestRowFactory.
    return static_cast<TestRow*>(RowOf(event->LogItem.get()));
}

}  // namespace logtest
