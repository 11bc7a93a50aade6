#pragma once
// The application's one OBS link, for the OBS windows that sit below the application object.
// The application object registers the link it makes at start-up and clears it as it goes.
class OBSSocket;

// The registered link, or null.
OBSSocket* AppOBS();
void SetAppOBS(OBSSocket* link);
