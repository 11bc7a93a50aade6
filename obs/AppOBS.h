#pragma once
// The application's one OBS link, for the OBS windows that sit below the application object.
// The application object registers the link it makes at start-up and clears it as it goes.
#include "platform/Registration.h"

class OBSSocket;

inline platform::Registration<OBSSocket*> RegisteredOBS{"OBS link"};
// The registered link, or null.
inline OBSSocket* AppOBS() { return RegisteredOBS.Get(); }
