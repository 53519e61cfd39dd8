#pragma once

#include "devPanelServer.h"

#include <memory>

// Serves tests/fixtures/devpanel/sample.json from this process over TLS with the test CA (named
// in QUMO_CA_CERTS for the children too). Records a test failure and leaves `panel` empty when
// the CA or the document is missing, so check `panel` after the call.
void startSamplePanel(std::unique_ptr<DevPanelServer> &panel);
