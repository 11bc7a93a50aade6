/*
 * Swaps process-wide hooks for test fakes while a scope object lives: a constructor sets the
 * configuration folder variable or registers a row factory, and the destructor writes the saved
 * value back or clears the registration. The fake factories keep a shared pointer to each row they
 * hand out, so a test can inspect a row after the code under test has let go of it.
 */
#include "tests/show/ShowFixtures.h"

#include <cstdlib>
#include <fstream>

namespace showtest {

std::vector<std::string> Lines(const std::filesystem::path& path) {
    // Binary mode keeps a carriage return at the end of a line, so CRLF and LF files stay
    // distinguishable.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ScopedPreferences::ScopedPreferences() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous_ = old;
    setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
}

ScopedPreferences::~ScopedPreferences() { setenv("XDG_CONFIG_HOME", previous_.c_str(), 1); }

ScopedCueRows::ScopedCueRows() {
    // The lambda captures this, so the registration must not outlive the scope object.
    CueListRow::Factories.Set([this] {
        auto row = std::make_shared<FakeCueRow>();
        made.push_back(row);
        return row;
    });
}

ScopedCueRows::~ScopedCueRows() { CueListRow::Factories.Clear(); }

namespace {

class FakeFactory : public LogRowViewFactory {
public:
    explicit FakeFactory(ScopedLogRows& owner) : owner_(owner) {}
    std::vector<std::shared_ptr<FakeLogRow>> made;

    std::shared_ptr<LogRowView> MakeConsoleRow(CommandLineEvent&, UILogList* list) override {
        owner_.lastList = list;
        return Make("console");
    }
    std::shared_ptr<LogRowView> MakeTargetHeaderRow(ContextChangeEvent&) override {
        return Make("header");
    }
    std::shared_ptr<LogRowView> MakeMacroRow(MacroEvent&) override { return Make("macro"); }
    std::shared_ptr<LogRowView> MakeConnectionRow(const std::string& value, bool error,
                                                  bool success) override {
        return Make("connection " + value + (error ? " error" : "") + (success ? " success" : ""));
    }

private:
    std::shared_ptr<LogRowView> Make(std::string kind) {
        auto row = std::make_shared<FakeLogRow>();
        row->kind = std::move(kind);
        made.push_back(row);
        return row;
    }
    ScopedLogRows& owner_;
};

}  // namespace

ScopedLogRows::ScopedLogRows() : factory_(std::make_shared<FakeFactory>(*this)) {
    LogRowViewFactory::Registered.Set(factory_);
}

ScopedLogRows::~ScopedLogRows() { LogRowViewFactory::Registered.Clear(); }

std::vector<std::shared_ptr<FakeLogRow>>& ScopedLogRows::Made() {
    // The cast holds because the constructor alone fills factory_, with a FakeFactory; the header
    // knows only the base type.
    return static_cast<FakeFactory&>(*factory_).made;
}

}  // namespace showtest
