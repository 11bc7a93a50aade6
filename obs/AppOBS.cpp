/*
 * Holds one file-local pointer, null until SetAppOBS replaces it.
 */
#include "obs/AppOBS.h"

namespace {

OBSSocket* registeredLink = nullptr;

}  // namespace

OBSSocket* AppOBS() { return registeredLink; }

void SetAppOBS(OBSSocket* link) { registeredLink = link; }
