/*
 * Builds a PortMap from ports to pty slave paths, and its text form.
 */
#include "portmaps.h"

PortMap mapOnto(PtyPorts ports) {
    PortMap map;
    for (const auto& [port, pty] : ports)
        map.set(port, pty->slavePath());
    return map;
}

QByteArray portMapText(PtyPorts ports) {
    return mapOnto(ports).describe().toLocal8Bit();
}
