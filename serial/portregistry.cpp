/*
 * Settles where the port map comes from: a map fixed in advance, which a scan hands back
 * unchanged, or directory roots and a state file taken from the environment.
 */
#include "portregistry.h"
#include <QDir>
#include <cstdio>
#include <utility>

PortRegistry::PortRegistry(QString sysfsRoot, QString devRoot, QString stateFile)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)),
      stateFile_(std::move(stateFile)) {}

PortRegistry::PortRegistry(PortMap fixed) : fixed_(true), map_(std::move(fixed)) {}

PortRegistry PortRegistry::fromEnvironment() {
    // Set but empty counts too, and gives a fixed map.
    if (qEnvironmentVariableIsSet("QARN5RS_PORTS")) return PortRegistry(PortMap::fromEnvironment());
    const QString sysfs = qEnvironmentVariable("QARN5RS_SYSFS", QStringLiteral("/sys"));
    const QString dev = qEnvironmentVariable("QARN5RS_DEV", QStringLiteral("/dev"));
    return PortRegistry(sysfs, dev, defaultStateFile());
}

QString PortRegistry::defaultStateFile() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is to be ignored, as the base directory rules say.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    // XDG_STATE_HOME=/srv/state gives /srv/state/qarn5rs/ports; a relative "state" gives
    // .local/state/qarn5rs/ports below the home directory.
    return base + QStringLiteral("/qarn5rs/ports");
}

PortMap PortRegistry::scan() {
    if (fixed_) return map_;
    return PortMap::defaults();
}
