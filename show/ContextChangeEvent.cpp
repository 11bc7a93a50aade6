/*
 * Snapshots a command line's target into a header row, keeping no pointer to the event.
 */
#include "show/ContextChangeEvent.h"

#include "show/CommandLineEvent.h"

// With a null event the target fields keep their defaults, and only the height is set.
ContextChangeEvent::ContextChangeEvent(const CommandLineEvent* event) {
    if (event) {
        State = event->State;
        TargetID = event->TargetID;
        TargetType = event->TargetType;
        Context = event->TargetTypeString;
        EventTime = event->EventTime;
    }
    Height = 14;
}

std::shared_ptr<LogRowView> ContextChangeEvent::GenerateUIObject(UILogList*) {
    LogRowViewFactory* factory = LogRowViewFactory::Registered.Get().get();
    return factory ? factory->MakeTargetHeaderRow(*this) : nullptr;
}
