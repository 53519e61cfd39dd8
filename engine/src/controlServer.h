#pragma once

namespace engine {
class Engine;
// Serves one request on the control interface and answers with "Connection: close".
// Does not close `fd`.
void serveControl(Engine &engine, int fd);
} // namespace engine
