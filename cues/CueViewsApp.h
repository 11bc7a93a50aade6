#pragma once
// What the cue status bar uses of the application object: the LTC reader and the OBS text
// variables. The application object implements it and registers itself; tests register fakes.
#include <string>

#include "platform/Registration.h"

class LibLTC;

class CueViewsApp {
public:
    virtual ~CueViewsApp() = default;
    // The LTC reader, or null.
    virtual LibLTC* LTC() = 0;
    // Forwards to the OBS link's text variable of that name; dropped while there is none.
    virtual void SetTextVariable(const std::string& name, const std::string& value) = 0;

    static inline platform::Registration<CueViewsApp*> Registered{"cue views application"};
};
