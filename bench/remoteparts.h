#pragma once
// The parts of bench_remote; each compares, in the same run, the same
// device on a local pty and through Debian's ser2net on 127.0.0.1 (COM1 =
// rfc2217://127.0.0.1:PORT), prints its figures ("remote_...") and throws
// bench::Failure with why when it cannot measure.
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace bench {

void remoteLatency(bool small);
void remoteSend(bool small);
void remoteCpu(bool small);
void remoteMemory(bool small);

// Whether pid holds a descriptor of path (it has the local port open).
bool holdsFile(pid_t pid, const std::string& path);
// Whether pid holds a TCP connection, established, to 127.0.0.1:port.
bool connectedTo(pid_t pid, std::uint16_t port);

} // namespace bench
