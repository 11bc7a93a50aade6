#pragma once
// Where the OBS link's events show: the Video menu's OBS items, the stop-recording prompt, the
// application's recording state and the main window's OBS strip. The application sets the first
// three right after it makes the link, the main window the strip as it opens.
class OBSSocket;
class UIConnection;

// The Video menu's OBS items follow the link's state; when OBS stops recording or the link ends,
// the registered application's stop-recording prompt closes, and its recording state follows the
// link's. A menu item or an application that is not there is skipped.
void ShowOBSLinkInApplication(OBSSocket& link);

// The strip shows the link's text and state; once the strip is gone nothing is written.
void ShowOBSLinkOnStrip(OBSSocket& link, UIConnection& strip);
