#pragma once
// A cue's row in the cue list, as the cue sees it. The cue list's row class implements this and
// registers a factory at start-up; tests register fakes. Without a factory a cue makes no row.
#include <functional>
#include <memory>
#include <string>

#include "platform/Registration.h"

class CueListRow {
public:
    virtual ~CueListRow() = default;

    virtual void SetCueNumber(const std::string& text) = 0;  // LabelCueNumber
    virtual void SetCueLabel(const std::string& text) = 0;   // LabelCueLabel
    virtual void SetProgress(const std::string& text) = 0;   // LabelProgress
    virtual void SetTime(const std::string& text) = 0;       // LabelTime
    virtual void SetDuration(double seconds) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Closes the row and the scene band attached to it.
    virtual void Close() = 0;

    // The plain construction of a row: bound to no list and placed nowhere.
    using Factory = std::function<std::shared_ptr<CueListRow>()>;
    static inline platform::Registration<Factory> Factories{"cue row factory"};
    // A new row, or null when no factory is registered.
    static std::shared_ptr<CueListRow> Make();
};
